#pragma once

#include <QAbstractTableModel>

namespace dbaccess {
class TDataSource;
class TZQuery;
struct DataEvent;
}  // namespace dbaccess

namespace ui {

// The grid's view of the dataset a TDataSource delivers: empty while the query
// is closed; otherwise one column per result column, titled with its name, and
// the rows read so far, more being read in batches as the view asks for them.
// Edits, inserted and deleted rows go to the query's cache of pending changes
// only; nothing is ever written to the database. NULL shows as empty text, a
// blob as "(BLOB)".
//
// The data source must outlive the model. A read that fails while fetching is
// reported through FetchFailed (the rows read before it stay); the model shows
// nothing itself. UI thread only.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(dbaccess::TDataSource& source, QObject* parent = nullptr);
    ~DataSetModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Stores the value's text as the cell's pending value.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Inserts empty pending rows before `row`; row == rowCount() appends.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static constexpr const char* kBlobText = "(BLOB)";

Q_SIGNALS:
    // The engine failed while reading more rows; no more will be read.
    void FetchFailed(const QString& message);

private:
    // The query when it is open and its rows can be read, else null.
    dbaccess::TZQuery* OpenQuery() const;
    // The open query when it keeps pending changes, else null.
    dbaccess::TZQuery* EditableQuery() const;
    void OnDataEvent(const dbaccess::DataEvent& event);

    dbaccess::TDataSource& source_;
    int listenerId_ = 0;
    // The dataset tells of a change after it is made, while views must be told
    // before; these counts are what the views have been told so far.
    int rowCount_ = 0;
    int columnCount_ = 0;
    // True while this model inserts or deletes rows itself, inside its own
    // begin/end notifications; the dataset's echo then only updates rowCount_.
    bool changingRows_ = false;
};

}  // namespace ui
