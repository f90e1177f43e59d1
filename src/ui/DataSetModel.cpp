#include "ui/DataSetModel.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <limits>
#include <string_view>
#include <utility>

#include <QLocale>

#include "dbaccess/TDataSource.h"
#include "dbaccess/TZQuery.h"
#include "ui/ShownCellText.h"

namespace ui {

namespace {

// Views count rows in int.
constexpr int kMostRowsForViews = INT_MAX;

// True when the query holds the cell: between a change of the dataset and the
// views being told of it, the model's counts can exceed what the query holds.
bool QueryHoldsCell(const dbaccess::TZQuery& query, const QModelIndex& index) {
    return static_cast<std::size_t>(index.row()) < query.RecordCount() && index.column() < query.FieldCount();
}

bool TooLongToEdit(const dbaccess::CellView& cell) {
    return cell.type == dbaccess::CellType::Text && cell.bytes.size() > DataSetModel::kLongestEditableText;
}

QString WholeText(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QVariant CellData(const dbaccess::CellView& cell, int role) {
    if (role == Qt::ToolTipRole) {
        if (!TooLongToEdit(cell)) return {};
        return DataSetModel::tr("This text of %1 bytes is too long to edit in the grid.")
            .arg(QLocale().toString(static_cast<qulonglong>(cell.bytes.size())));
    }
    switch (cell.type) {
        case dbaccess::CellType::Null: return {};
        case dbaccess::CellType::Blob:
            return role == Qt::DisplayRole ? QVariant(QString::fromLatin1(DataSetModel::kBlobText)) : QVariant();
        case dbaccess::CellType::Text: return role == Qt::DisplayRole ? ShownCellText(cell.bytes) : WholeText(cell.bytes);
        case dbaccess::CellType::Integer:
        case dbaccess::CellType::Real: return QString::fromStdString(cell.ToText());
    }
    return {};
}

// The row indicator's marks in words, for a screen reader.
QString RowHeaderText(int section, dbaccess::TZQuery::RowChange change) {
    const QString row = QLocale().toString(section + 1);
    switch (change) {
        case dbaccess::TZQuery::RowChange::Edited: return DataSetModel::tr("row %1, edited").arg(row);
        case dbaccess::TZQuery::RowChange::Inserted: return DataSetModel::tr("row %1, inserted").arg(row);
        case dbaccess::TZQuery::RowChange::None: break;
    }
    return DataSetModel::tr("row %1").arg(row);
}

}  // namespace

int DataSetModel::RowsForViews(std::size_t rows) {
    return static_cast<int>(std::min<std::size_t>(rows, kMostRowsForViews));
}

DataSetModel::DataSetModel(dbaccess::TDataSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {
    TakeQueryCounts();
    listenerId_ = source_.AddListener([this](const dbaccess::DataEvent& event) { OnDataEvent(event); });
}

DataSetModel::~DataSetModel() { source_.RemoveListener(listenerId_); }

dbaccess::TZQuery* DataSetModel::ActiveQuery() const {
    dbaccess::TZQuery* query = source_.DataSet();
    return query && query->Active() ? query : nullptr;
}

dbaccess::TZQuery* DataSetModel::EditableQuery() const {
    dbaccess::TZQuery* query = ActiveQuery();
    return query && query->CachedUpdates() ? query : nullptr;
}

int DataSetModel::QueryRowsForViews() const {
    const dbaccess::TZQuery* query = ActiveQuery();
    return query ? RowsForViews(query->RecordCount()) : 0;
}

int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_; }

int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
    const dbaccess::TZQuery* query = ActiveQuery();
    if (!query || !QueryHoldsCell(*query, index)) return {};
    return CellData(query->Cell(static_cast<std::size_t>(index.row()), index.column()), role);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        if ((role != RowChangeRole && role != Qt::AccessibleTextRole) || section < 0 || section >= rowCount_) return {};
        const dbaccess::TZQuery* query = ActiveQuery();
        if (!query || static_cast<std::size_t>(section) >= query->RecordCount()) return {};
        const auto change = query->RowChangeAt(static_cast<std::size_t>(section));
        if (role == Qt::AccessibleTextRole) return RowHeaderText(section, change);
        return static_cast<int>(change);
    }
    if (role != Qt::DisplayRole || section < 0 || section >= columnCount_) return {};
    const dbaccess::TZQuery* query = ActiveQuery();
    if (!query || section >= query->FieldCount()) return {};
    return QString::fromStdString(query->FieldName(section));
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const dbaccess::TZQuery* query = EditableQuery();
    if (!query || !QueryHoldsCell(*query, index)) return flags;
    // A blob has no text to edit; editing it would replace it with its
    // placeholder. A very long text would freeze the window in the editor.
    const dbaccess::CellView cell = query->Cell(static_cast<std::size_t>(index.row()), index.column());
    if (cell.type != dbaccess::CellType::Blob && !TooLongToEdit(cell)) flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    // The query reports the change, and the views learn of it from that report.
    EditableQuery()->SetCell(static_cast<std::size_t>(index.row()), index.column(),
                             dbaccess::Value::Text(value.toString().toStdString()));
    return true;
}

bool DataSetModel::insertRows(int row, int count, const QModelIndex& parent) {
    dbaccess::TZQuery* query = EditableQuery();
    if (!query || parent.isValid() || count < 1 || row < 0 || row > rowCount_) return false;
    if (RowsForViews(static_cast<std::size_t>(rowCount_) + static_cast<std::size_t>(count)) - rowCount_ != count)
        return false;  // more rows than the views could count
    try {
        BeginInsertion(row, row + count - 1);
        for (int n = 0; n < count; ++n) query->InsertRow(static_cast<std::size_t>(row));
        EndInsertion();
    } catch (...) {
        StartOverFromQuery();
        throw;
    }
    return true;
}

bool DataSetModel::removeRows(int row, int count, const QModelIndex& parent) {
    dbaccess::TZQuery* query = EditableQuery();
    if (!query || parent.isValid() || count < 1 || row < 0 || row >= rowCount_ || count > rowCount_ - row) return false;
    try {
        BeginRemoval(row, row + count - 1);
        for (int n = 0; n < count; ++n) query->DeleteRow(static_cast<std::size_t>(row));
        EndRemoval();
    } catch (...) {
        StartOverFromQuery();
        throw;
    }
    return true;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
    const dbaccess::TZQuery* query = ActiveQuery();
    if (parent.isValid() || !query || rowCount_ == kMostRowsForViews) return false;
    return QueryRowsForViews() > rowCount_ || query->CanFetchMore();
}

bool DataSetModel::AllRowsRead() const {
    const dbaccess::TZQuery* query = ActiveQuery();
    return query && !query->ReadFailed() && !canFetchMore(QModelIndex());
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // Rows already read come first.
    if (QueryRowsForViews() > rowCount_) {
        AnnounceRowsRead();
        return;
    }
    FetchForView(dbaccess::TZQuery::kFetchBatch);
}

void DataSetModel::FetchAll() {
    if (!canFetchMore(QModelIndex())) return;
    FetchForView(std::numeric_limits<std::size_t>::max());
}

void DataSetModel::FetchForView(std::size_t count) {
    // The view asks for rows from inside its own event handling, which an
    // exception must not unwind. The rows read before a failure stay, and
    // show before it is reported.
    bool failed = false;
    QString failure;
    try {
        ActiveQuery()->FetchMore(count);
    } catch (const std::exception& error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    }
    AnnounceRowsRead();
    if (failed) Q_EMIT FetchFailed(failure);
}

void DataSetModel::AnnounceRowsRead() noexcept {
    try {
        AnnouncePendingRows();
    } catch (...) {
        StartOverFromQuery();
    }
}

void DataSetModel::AnnouncePendingRows() {
    // A reset under way takes the query's counts when it ends.
    if (openChange_ == Change::Reset) return;
    const int rows = QueryRowsForViews();
    if (rows <= rowCount_) return;
    // The rows not yet announced are the query's last ones.
    BeginInsertion(rowCount_, rows - 1);
    EndInsertion();
}

void DataSetModel::TakeQueryCounts() {
    const dbaccess::TZQuery* query = ActiveQuery();
    rowCount_ = query ? RowsForViews(query->RecordCount()) : 0;
    columnCount_ = query ? query->FieldCount() : 0;
}

// A reset that cannot even begin is still ended when the held reset goes, so
// the views that were told it began hear it end.
DataSetModel::HeldReset::HeldReset(DataSetModel& model) : model_(model) {
    try {
        model_.BeginReset();
    } catch (...) {
    }
}

DataSetModel::HeldReset::~HeldReset() {
    try {
        model_.EndReset();
    } catch (...) {
        model_.StartOverFromQuery();
    }
}

// A reset whose beginning failed part way can still be ended, and is, so the
// views that were told it began hear it end. An insertion or a removal cannot:
// Qt's own bookkeeping of it is half done, so it is noted only once begun, and
// a reset replaces it when it fails.
void DataSetModel::BeginReset() {
    openChange_ = Change::Reset;
    beginResetModel();
}

void DataSetModel::EndReset() {
    TakeQueryCounts();
    openChange_ = Change::None;
    endResetModel();
}

void DataSetModel::BeginInsertion(int first, int last) {
    rowsAfterChange_ = RowsForViews(static_cast<std::size_t>(rowCount_) + static_cast<std::size_t>(last - first + 1));
    beginInsertRows(QModelIndex(), first, last);
    openChange_ = Change::Insertion;
}

void DataSetModel::EndInsertion() {
    openChange_ = Change::None;
    rowCount_ = rowsAfterChange_;
    endInsertRows();
}

void DataSetModel::BeginRemoval(int first, int last) {
    rowsAfterChange_ = RowsForViews(static_cast<std::size_t>(rowCount_) - static_cast<std::size_t>(last - first + 1));
    beginRemoveRows(QModelIndex(), first, last);
    openChange_ = Change::Removal;
}

void DataSetModel::EndRemoval() {
    openChange_ = Change::None;
    rowCount_ = rowsAfterChange_;
    endRemoveRows();
}

void DataSetModel::StartOverFromQuery() noexcept {
    try {
        // A change the views were told has begun ends as they were told it;
        // the reset then replaces it with the query's counts.
        const Change open = std::exchange(openChange_, Change::None);
        if (open == Change::Insertion || open == Change::Removal) {
            rowCount_ = rowsAfterChange_;
            if (open == Change::Insertion)
                endInsertRows();
            else
                endRemoveRows();
        }
        if (open != Change::Reset) beginResetModel();
        TakeQueryCounts();
        endResetModel();
    } catch (...) {
        // The views failed even to reset; the counts at least match the query.
        TakeQueryCounts();
    }
}

void DataSetModel::OnDataEvent(const dbaccess::DataEvent& event) noexcept {
    // The dataset tells of its changes from TZQuery::Close(), which must not
    // fail, so nothing may leave this listener: a failure (out of memory in a
    // view, say) starts the views over from the query's counts instead.
    try {
        FollowDataEvent(event);
    } catch (...) {
        StartOverFromQuery();
    }
}

void DataSetModel::FollowDataEvent(const dbaccess::DataEvent& event) {
    using Kind = dbaccess::DataEvent::Kind;
    if (openChange_ == Change::Reset) return;  // the reset takes the query's counts when it ends
    switch (event.kind) {
        case Kind::Opened:
        case Kind::Closed:
            BeginReset();
            EndReset();
            break;
        case Kind::RowsFetched: {
            // Whoever reads announces the rows, together; the query's last
            // rows are announced at once.
            const dbaccess::TZQuery* query = ActiveQuery();
            if (event.count > 0 && (!query || !query->CanFetchMore())) AnnouncePendingRows();
            break;
        }
        case Kind::CellChanged: {
            if (event.first >= static_cast<std::size_t>(rowCount_)) break;  // not shown yet
            const int row = static_cast<int>(event.first);
            const QModelIndex changed = index(row, event.column);
            Q_EMIT dataChanged(changed, changed);
            Q_EMIT headerDataChanged(Qt::Vertical, row, row);  // the row is marked as edited now
            break;
        }
        case Kind::RowInserted: {
            // This model's own insertion is told already. Past the rows
            // shown, it joins the rows not announced yet.
            if (openChange_ == Change::Insertion || event.first > static_cast<std::size_t>(rowCount_)) break;
            const int rows = RowsForViews(static_cast<std::size_t>(rowCount_) + 1);
            if (rows == rowCount_) {
                // The views hold all the rows they can count: the last one shown changes.
                BeginReset();
                EndReset();
                break;
            }
            const int row = static_cast<int>(event.first);
            BeginInsertion(row, row);
            EndInsertion();
            break;
        }
        case Kind::RowDeleted: {
            // This model's own removal is told already.
            if (openChange_ == Change::Removal || event.first >= static_cast<std::size_t>(rowCount_)) break;
            const int row = static_cast<int>(event.first);
            BeginRemoval(row, row);
            EndRemoval();
            break;
        }
    }
}

}  // namespace ui
