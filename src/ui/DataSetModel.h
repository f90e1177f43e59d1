#pragma once

#include <cstddef>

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
// (ShownCellText); the edit role gives the whole text. A blob, and a text
// longer than kLongestEditableText bytes, cannot be edited in the grid; the
// long text's tool tip says why. Rows have no titles: the vertical header asks
// for RowChangeRole to mark edited and inserted rows, and a screen reader gets
// Qt::AccessibleTextRole ("row 5", "row 5, edited", "row 5, inserted").
//
// Rows the view asks for (fetchMore, FetchAll) show at once. Rows that someone
// else has the query read (the idle reading) are announced together at most
// every kAnnounceMilliseconds and at once when the query reaches its end:
// each announcement costs the views work in proportion to every row they hold.
//
// Views count rows in int: past INT_MAX rows they are shown the first INT_MAX
// (RowsForViews). The data source must outlive the model. A read that fails
// while fetching is reported through FetchFailed (the rows read before it
// stay); the model shows nothing itself. UI thread only.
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
    // Both refuse a count the views could not hold; should the query fail
    // part way, the views start over from its counts and the error is raised.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Reads every row still unread, announced as one insertion.
    void FetchAll();

    static constexpr const char* kBlobText = "(BLOB)";
    static constexpr int kAnnounceMilliseconds = 100;
    // The longest text, in UTF-8 bytes, that the grid's line editor opens on.
    // The editor lays out its whole text when it opens, and again on every
    // key: in the grid, 32 KB open in 22 ms of processor time as Latin text
    // and 50 ms as mixed scripts (Cyrillic, Hebrew, Arabic, Chinese, emoji),
    // with 1-2.5 MB for the layout; twice that would near 100 ms, and a 50 MB
    // cell took minutes and gigabytes. Longer texts stay whole in the query;
    // edits never reach the file, so refusing them loses nothing.
    static constexpr std::size_t kLongestEditableText = 32 * 1024;
    // The row count views are told for `rows` rows of the query. Every count
    // the views see comes from here, sums taken in std::size_t first.
    static int RowsForViews(std::size_t rows);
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
    // The query's row count as the views may be told it; 0 while it is closed.
    int QueryRowsForViews() const;
    void OnDataEvent(const dbaccess::DataEvent& event) noexcept;
    void FollowDataEvent(const dbaccess::DataEvent& event);
    void ReadCounts();
    void AnnouncePendingRows();
    void FetchForView(std::size_t count);
    void EndHeldReset();

    // The views' notifications, noting which one is under way; the End of an
    // insertion or removal sets rowCount_.
    enum class Change { None, Reset, Insertion, Removal };
    void BeginReset();
    void EndReset();
    void BeginInsertion(int first, int last);
    void EndInsertion();
    void BeginRemoval(int first, int last);
    void EndRemoval();
    void BeginHeldReset();
    // After a failure part way through a change: ends the notification left
    // open and resets the views to the query's counts. Never throws.
    void StartOverFromQuery() noexcept;

    dbaccess::TDataSource& source_;
    int listenerId_ = 0;
    // The dataset tells of a change after it is made, while views must be told
    // before; these counts are what the views have been told so far. Rows the
    // query has read past rowCount_ are not announced yet: they are its last.
    int rowCount_ = 0;
    int columnCount_ = 0;
    // True while this model inserts or deletes rows itself, inside its own
    // begin/end notifications; the dataset's echo then changes nothing.
    bool changingRows_ = false;
    bool fetchingForView_ = false;
    Change openChange_ = Change::None;
    int rowsAfterChange_ = 0;  // rowCount_ once the insertion or removal under way ends
    QTimer announceTimer_;
    // While a HeldReset lives: whether the views have been told a reset has begun.
    bool holdingResets_ = false;
    bool resetBegun_ = false;
};

}  // namespace ui
