#pragma once

#include <QAbstractTableModel>
#include <QTimer>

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
// blob as "(BLOB)", a text as its first line cut to a few hundred characters
// (ShownCellText); the edit role gives the whole text. Rows have no titles:
// the vertical header asks for RowChangeRole to mark edited and inserted rows.
//
// Rows the view asks for (fetchMore, FetchAll) show at once. Rows that someone
// else has the query read (the idle reading) are announced together at most
// every kAnnounceMilliseconds and at once when the query reaches its end:
// each announcement costs the views work in proportion to every row they hold.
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
    // Reads every row still unread, announced as one insertion.
    void FetchAll();

    static constexpr const char* kBlobText = "(BLOB)";
    static constexpr int kAnnounceMilliseconds = 100;
    // Vertical header role: the row's dbaccess::TZQuery::RowChange as an int.
    static constexpr int RowChangeRole = Qt::UserRole + 1;

    // While one lives, the dataset closing and opening again resets the views
    // once, when it ends, instead of once per change: "all" closes the query
    // and opens it at once. Nothing may show the grid while one lives.
    class HeldReset {
    public:
        explicit HeldReset(DataSetModel& model);
        ~HeldReset();
        HeldReset(const HeldReset&) = delete;
        HeldReset& operator=(const HeldReset&) = delete;

    private:
        DataSetModel& model_;
    };

Q_SIGNALS:
    // The engine failed while reading more rows; no more will be read.
    void FetchFailed(const QString& message);

private:
    // The query when it is open and its rows can be read, else null.
    dbaccess::TZQuery* OpenQuery() const;
    // The open query when it keeps pending changes, else null.
    dbaccess::TZQuery* EditableQuery() const;
    void OnDataEvent(const dbaccess::DataEvent& event);
    void ReadCounts();
    void AnnouncePendingRows();
    void FetchForView(std::size_t count);
    void EndHeldReset();

    dbaccess::TDataSource& source_;
    int listenerId_ = 0;
    // The dataset tells of a change after it is made, while views must be told
    // before; these counts are what the views have been told so far.
    int rowCount_ = 0;
    int columnCount_ = 0;
    // True while this model inserts or deletes rows itself, inside its own
    // begin/end notifications; the dataset's echo then only updates rowCount_.
    bool changingRows_ = false;
    // Rows the query has read at its end that the views have not been told of yet.
    int pendingRows_ = 0;
    bool fetchingForView_ = false;
    QTimer announceTimer_;
    // While a HeldReset lives: whether the views have been told a reset has begun.
    bool holdingResets_ = false;
    bool resetBegun_ = false;
};

}  // namespace ui
