#pragma once

#include <cstddef>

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
// blob as "(BLOB)", a text as its first line cut to a few hundred characters
// (ShownCellText); the edit role gives the whole text. A blob, and a text
// longer than kLongestEditableText bytes, cannot be edited in the grid; the
// long text's tool tip says why. Rows have no titles: the vertical header asks
// for RowChangeRole to mark edited and inserted rows, and a screen reader gets
// Qt::AccessibleTextRole ("row 5", "row 5, edited", "row 5, inserted").
//
// Rows the view asks for (fetchMore, FetchAll) show at once. Rows that someone
// else has the query read wait until that reader announces them
// (AnnounceRowsRead), the view asks for more, or the query reaches its end:
// each announcement costs the views work in proportion to every row they
// hold, so the idle reading announces its rows together.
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
    // True while the query is open, every row of its result is read and the
    // views know them all: not after a read that failed part way.
    bool AllRowsRead() const;
    // Tells the views of the rows the query has read beyond those they know,
    // for whoever had it read them. Never throws: should a view fail, the
    // views start over from the query's counts.
    void AnnounceRowsRead() noexcept;

    static constexpr const char* kBlobText = "(BLOB)";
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

    // Resets the views once for all the dataset does while it lives, instead
    // of once per change: "all" closes the query and opens it at once. The
    // views hear the reset begin when it is made and end when it goes, with
    // the query's counts then. Nothing may show the grid while one lives.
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
    dbaccess::TZQuery* ActiveQuery() const;
    // The open query when it keeps pending changes, else null.
    dbaccess::TZQuery* EditableQuery() const;
    // The query's row count as the views may be told it; 0 while it is closed.
    int QueryRowsForViews() const;
    void OnDataEvent(const dbaccess::DataEvent& event) noexcept;
    void FollowDataEvent(const dbaccess::DataEvent& event);
    // Takes the row and column counts the views are told from the query.
    void TakeQueryCounts();
    void AnnouncePendingRows();
    void FetchForView(std::size_t count);

    // The views' notifications, noting which one is under way; the End of an
    // insertion or removal sets rowCount_, the End of a reset takes the
    // query's counts.
    enum class Change { None, Reset, Insertion, Removal };
    void BeginReset();
    void EndReset();
    void BeginInsertion(int first, int last);
    void EndInsertion();
    void BeginRemoval(int first, int last);
    void EndRemoval();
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
    // The one notification under way. While it is a reset, the dataset's
    // changes wait for its end, which takes the query's counts; while it is
    // this model's own insertion or removal, the dataset's echo of it
    // changes nothing.
    Change openChange_ = Change::None;
    int rowsAfterChange_ = 0;  // rowCount_ once the insertion or removal under way ends
};

}  // namespace ui
