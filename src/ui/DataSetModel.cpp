#include "ui/DataSetModel.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <limits>
#include <string_view>

#include "dbaccess/TDataSource.h"
#include "dbaccess/TZQuery.h"
#include "ui/ShownCellText.h"

namespace ui {

namespace {

int ClampToInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

// True when the query holds the cell: between a change of the dataset and the
// views being told of it, the model's counts can exceed what the query holds.
bool Holds(const dbaccess::TZQuery& query, const QModelIndex& index) {
    return static_cast<std::size_t>(index.row()) < query.RecordCount() && index.column() < query.FieldCount();
}

QString WholeText(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QVariant CellData(const dbaccess::CellView& cell, int role) {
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

}  // namespace

DataSetModel::DataSetModel(dbaccess::TDataSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {
    if (dbaccess::TZQuery* query = OpenQuery()) {
        rowCount_ = ClampToInt(query->RecordCount());
        columnCount_ = query->FieldCount();
    }
    announceTimer_.setSingleShot(true);
    announceTimer_.setInterval(kAnnounceMilliseconds);
    connect(&announceTimer_, &QTimer::timeout, this, &DataSetModel::AnnouncePendingRows);
    listenerId_ = source_.AddListener([this](const dbaccess::DataEvent& event) { OnDataEvent(event); });
}

DataSetModel::~DataSetModel() { source_.RemoveListener(listenerId_); }

dbaccess::TZQuery* DataSetModel::OpenQuery() const {
    dbaccess::TZQuery* query = source_.DataSet();
    return query && query->Active() ? query : nullptr;
}

dbaccess::TZQuery* DataSetModel::EditableQuery() const {
    dbaccess::TZQuery* query = OpenQuery();
    return query && query->CachedUpdates() ? query : nullptr;
}

int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_; }

int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const dbaccess::TZQuery* query = OpenQuery();
    if (!query || !Holds(*query, index)) return {};
    return CellData(query->Cell(static_cast<std::size_t>(index.row()), index.column()), role);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        if (role != RowChangeRole || section < 0 || section >= rowCount_) return {};
        const dbaccess::TZQuery* query = OpenQuery();
        if (!query || static_cast<std::size_t>(section) >= query->RecordCount()) return {};
        return static_cast<int>(query->RowChangeAt(static_cast<std::size_t>(section)));
    }
    if (role != Qt::DisplayRole || section < 0 || section >= columnCount_) return {};
    const dbaccess::TZQuery* query = OpenQuery();
    if (!query || section >= query->FieldCount()) return {};
    return QString::fromStdString(query->FieldName(section));
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // A blob has no text to edit; editing it would replace it with its placeholder.
    const dbaccess::TZQuery* query = EditableQuery();
    if (query && Holds(*query, index) &&
        query->Cell(static_cast<std::size_t>(index.row()), index.column()).type != dbaccess::CellType::Blob)
        flags |= Qt::ItemIsEditable;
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
    beginInsertRows(parent, row, row + count - 1);
    changingRows_ = true;
    for (int n = 0; n < count; ++n) query->InsertRow(static_cast<std::size_t>(row));
    changingRows_ = false;
    endInsertRows();
    return true;
}

bool DataSetModel::removeRows(int row, int count, const QModelIndex& parent) {
    dbaccess::TZQuery* query = EditableQuery();
    if (!query || parent.isValid() || count < 1 || row < 0 || row + count > rowCount_) return false;
    beginRemoveRows(parent, row, row + count - 1);
    changingRows_ = true;
    for (int n = 0; n < count; ++n) query->DeleteRow(static_cast<std::size_t>(row));
    changingRows_ = false;
    endRemoveRows();
    return true;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
    const dbaccess::TZQuery* query = OpenQuery();
    return !parent.isValid() && query && (pendingRows_ > 0 || query->CanFetchMore());
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // Rows already read come first.
    if (pendingRows_ > 0) {
        AnnouncePendingRows();
        return;
    }
    FetchForView(dbaccess::TZQuery::kFetchBatch);
}

void DataSetModel::FetchAll() {
    if (!canFetchMore(QModelIndex())) return;
    FetchForView(std::numeric_limits<std::size_t>::max());
    AnnouncePendingRows();
}

void DataSetModel::FetchForView(std::size_t count) {
    // The rows read arrive through OnDataEvent as RowsFetched reports. The
    // view asks for rows from inside its own event handling, which an
    // exception must not unwind.
    fetchingForView_ = true;
    try {
        OpenQuery()->FetchMore(count);
    } catch (const std::exception& error) {
        Q_EMIT FetchFailed(QString::fromUtf8(error.what()));
    }
    fetchingForView_ = false;
}

void DataSetModel::AnnouncePendingRows() {
    announceTimer_.stop();
    if (pendingRows_ == 0) return;
    // The rows not yet announced are the query's last ones.
    beginInsertRows(QModelIndex(), rowCount_, rowCount_ + pendingRows_ - 1);
    rowCount_ += pendingRows_;
    pendingRows_ = 0;
    endInsertRows();
}

void DataSetModel::ReadCounts() {
    pendingRows_ = 0;
    announceTimer_.stop();
    const dbaccess::TZQuery* query = OpenQuery();
    rowCount_ = query ? ClampToInt(query->RecordCount()) : 0;
    columnCount_ = query ? query->FieldCount() : 0;
}

DataSetModel::HeldReset::HeldReset(DataSetModel& model) : model_(model) { model_.holdingResets_ = true; }

DataSetModel::HeldReset::~HeldReset() { model_.EndHeldReset(); }

void DataSetModel::EndHeldReset() {
    holdingResets_ = false;
    if (!resetBegun_) return;
    resetBegun_ = false;
    ReadCounts();
    endResetModel();
}

void DataSetModel::OnDataEvent(const dbaccess::DataEvent& event) {
    using Kind = dbaccess::DataEvent::Kind;
    if (resetBegun_) return;  // the held reset reads the counts when it ends
    const int first = ClampToInt(event.first);
    const int count = ClampToInt(event.count);
    switch (event.kind) {
        case Kind::Opened:
        case Kind::Closed:
            beginResetModel();
            if (holdingResets_) {
                resetBegun_ = true;
                break;
            }
            ReadCounts();
            endResetModel();
            break;
        case Kind::RowsFetched: {
            if (count == 0) break;
            pendingRows_ += count;
            const dbaccess::TZQuery* query = OpenQuery();
            if (fetchingForView_ || !query || !query->CanFetchMore())
                AnnouncePendingRows();
            else if (!announceTimer_.isActive())
                announceTimer_.start();
            break;
        }
        case Kind::CellChanged: {
            const QModelIndex changed = index(first, event.column);
            Q_EMIT dataChanged(changed, changed);
            Q_EMIT headerDataChanged(Qt::Vertical, first, first);  // the row is marked as edited now
            break;
        }
        case Kind::RowInserted:
            if (changingRows_) {
                ++rowCount_;
                break;
            }
            beginInsertRows(QModelIndex(), first, first);
            ++rowCount_;
            endInsertRows();
            break;
        case Kind::RowDeleted:
            if (changingRows_) {
                --rowCount_;
                break;
            }
            beginRemoveRows(QModelIndex(), first, first);
            --rowCount_;
            endRemoveRows();
            break;
    }
}

}  // namespace ui
