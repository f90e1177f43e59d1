#include "ui/grid/DataSetModel.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <string_view>
#include <type_traits>

#include <QLocale>

#include "dbaccess/TDataSource.h"
#include "dbaccess/TZQuery.h"
#include "ui/CurrentErrorMessage.h"
#include "ui/grid/ShownCellText.h"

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
    listenerId_ = source_.AddListener([this](const dbaccess::DataEvent& event) { FollowQuery(event); });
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
    try {
        EditableQuery()->SetCell(static_cast<std::size_t>(index.row()), index.column(),
                                 dbaccess::Value::Text(value.toString().toStdString()));
    } catch (...) {
        HoldCurrentError();
        return false;
    }
    return true;
}

bool DataSetModel::insertRows(int row, int count, const QModelIndex& parent) {
    dbaccess::TZQuery* query = EditableQuery();
    if (!query || parent.isValid() || count < 1 || row < 0 || row > rowCount_) return false;
    if (RowsForViews(static_cast<std::size_t>(rowCount_) + static_cast<std::size_t>(count)) - rowCount_ != count)
        return false;  // more rows than the views could count
    return TellRowsChanged(RowsChange::Inserted, row, count, [&] {
        for (int n = 0; n < count; ++n) query->InsertRow(static_cast<std::size_t>(row));
    });
}

bool DataSetModel::removeRows(int row, int count, const QModelIndex& parent) {
    dbaccess::TZQuery* query = EditableQuery();
    if (!query || parent.isValid() || count < 1 || row < 0 || row >= rowCount_ || count > rowCount_ - row) return false;
    return TellRowsChanged(RowsChange::Removed, row, count, [&] {
        for (int n = 0; n < count; ++n) query->DeleteRow(static_cast<std::size_t>(row));
    });
}

template <typename Change>
bool DataSetModel::TellRowsChanged(RowsChange kind, int first, int count, Change change) noexcept {
    constexpr bool changesQuery = !std::is_null_pointer_v<Change>;
    const int last = first + count - 1;
    const auto tellEnd = [&] {
        if (kind == RowsChange::Inserted) endInsertRows();
        else endRemoveRows();
    };
    // Qt's bookkeeping of a change it was told has begun is half done until
    // it is told the change ended: a change begun is always ended, as told.
    bool begun = false;
    bool ended = false;
    try {
        if (kind == RowsChange::Inserted) beginInsertRows(QModelIndex(), first, last);
        else beginRemoveRows(QModelIndex(), first, last);
        begun = true;
        if constexpr (changesQuery) {
            changingRows_ = true;
            change();
            changingRows_ = false;
        }
        rowCount_ += kind == RowsChange::Inserted ? count : -count;
        ended = true;
        tellEnd();
        return true;
    } catch (...) {
        changingRows_ = false;
        if (changesQuery) HoldCurrentError();
    }
    if (begun && !ended) {
        rowCount_ += kind == RowsChange::Inserted ? count : -count;
        try {
            tellEnd();
        } catch (...) {
        }
    }
    ResetToQuery();
    return false;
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
        ShowRowsRead();
        return;
    }
    FetchForView(dbaccess::TZQuery::kFetchBatch);
}

void DataSetModel::FetchAll() {
    if (!canFetchMore(QModelIndex())) return;
    FetchForView(std::numeric_limits<std::size_t>::max());
}

void DataSetModel::FetchForView(std::size_t count) {
    if (ReadAhead(count)) ShowRowsRead();
}

bool DataSetModel::ReadAhead(std::size_t rows) noexcept {
    dbaccess::TZQuery* query = ActiveQuery();
    if (!query || !query->CanFetchMore()) return true;
    try {
        query->FetchMore(rows);
        return true;
    } catch (...) {
        // The query reads no further after a failure; the rows read before it
        // show before it is told.
        ShowRowsRead();
        HoldCurrentError();
        return false;
    }
}

void DataSetModel::ShowRowsRead() noexcept {
    // A reset under way takes the query's counts when it ends.
    const int rows = QueryRowsForViews();
    if (resetDepth_ > 0 || rows <= rowCount_) return;
    // The rows not shown yet are the query's last ones. A view that fails to
    // take them starts over from the query's counts, which hold them too.
    TellRowsChanged(RowsChange::Inserted, rowCount_, rows - rowCount_, nullptr);
}

void DataSetModel::HoldCurrentError() noexcept {
    try {
        lastError_ = CurrentErrorMessage();
        Q_EMIT Failed(lastError_);
    } catch (...) {
        // Not even the message could be made: the error stays untold.
    }
}

void DataSetModel::TakeQueryCounts() noexcept {
    const dbaccess::TZQuery* query = ActiveQuery();
    rowCount_ = query ? RowsForViews(query->RecordCount()) : 0;
    columnCount_ = query ? query->FieldCount() : 0;
}

DataSetModel::SingleReset::SingleReset(DataSetModel& model) : model_(model) { model_.BeginReset(); }

DataSetModel::SingleReset::~SingleReset() { model_.EndReset(); }

void DataSetModel::BeginReset() noexcept {
    if (resetDepth_++ > 0) return;
    try {
        beginResetModel();
    } catch (...) {
        // The views that were told the reset began hear it end all the same.
    }
}

void DataSetModel::EndReset(bool startOverOnFailure) noexcept {
    if (--resetDepth_ > 0) return;
    TakeQueryCounts();
    try {
        endResetModel();
    } catch (...) {
        // A view failed while taking the counts (out of memory): the views
        // start over once more; should that fail too, the counts at least
        // match the query.
        if (!startOverOnFailure) return;
        BeginReset();
        EndReset(false);
    }
}

void DataSetModel::ResetToQuery() noexcept {
    BeginReset();
    EndReset();
}

void DataSetModel::FollowQuery(const dbaccess::DataEvent& event) noexcept {
    using Kind = dbaccess::DataEvent::Kind;
    if (resetDepth_ > 0) return;  // the reset takes the query's counts when it ends
    // The dataset tells of its changes from TZQuery::Close(), which must not
    // fail, so nothing may leave this listener: a view that fails (out of
    // memory, say) starts the views over from the query's counts instead.
    try {
        switch (event.kind) {
            case Kind::Opened:
            case Kind::Closed: ResetToQuery(); break;
            case Kind::RowsFetched: {
                // Whoever reads shows the rows, together; the query's last
                // rows show at once.
                const dbaccess::TZQuery* query = ActiveQuery();
                if (event.count > 0 && (!query || !query->CanFetchMore())) ShowRowsRead();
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
                // The model's own insertion is told already. Past the rows
                // shown, it joins the rows not shown yet.
                if (changingRows_ || event.first > static_cast<std::size_t>(rowCount_)) break;
                if (RowsForViews(static_cast<std::size_t>(rowCount_) + 1) == rowCount_) {
                    // The views hold all the rows they can count: the last one shown changes.
                    ResetToQuery();
                    break;
                }
                TellRowsChanged(RowsChange::Inserted, static_cast<int>(event.first), 1, nullptr);
                break;
            }
            case Kind::RowDeleted: {
                // The model's own removal is told already.
                if (changingRows_ || event.first >= static_cast<std::size_t>(rowCount_)) break;
                TellRowsChanged(RowsChange::Removed, static_cast<int>(event.first), 1, nullptr);
                break;
            }
        }
    } catch (...) {
        ResetToQuery();
    }
}

}  // namespace ui
