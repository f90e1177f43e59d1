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
// else has the query read ahead (ReadAhead) wait until that reader shows them
// (ShowRowsRead), the view asks for more, or the query reaches its end: the
// reader decides how many rows the views take at a time (IdleRowReader).
//
// The model follows the query one way: the dataset's events, after each
// change, tell the views what changed, unless the model made the change
// itself (then it told them before, as Qt's views and model checker expect)
// or a reset is under way (its end takes the query's counts). A view that
// fails while told of a change (out of memory) makes the views start over
// from the query's counts.
//
// Errors never leave the model into a view: an error met while reading rows
// for the views or while changing rows or cells for them ends that work, is
// kept as LastError() and is told once through Failed; the rows read before
// it stay and show first. The model puts no message on screen itself.
//
// Views count rows in int: past INT_MAX rows they are shown the first INT_MAX
// (RowsForViews). The data source must outlive the model. UI thread only.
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
    // part way, the views start over from its counts and the error is held.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Reads every row still unread, shown as one insertion.
    void FetchAll();
    // Has the query read up to `rows` more rows for a reader that shows them
    // itself (ShowRowsRead); the query's last rows show at once. False, with
    // the error held and the rows read shown, when the reading failed.
    bool ReadAhead(std::size_t rows) noexcept;
    // True while the query is open, every row of its result is read and the
    // views know them all: not after a read that failed part way.
    bool AllRowsRead() const;
    // Tells the views of the rows the query has read beyond those they know.
    // Never throws: should a view fail, the views start over from the query's
    // counts.
    void ShowRowsRead() noexcept;
    // The message of the last error the model met; empty while it has met none.
    const QString& LastError() const { return lastError_; }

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

    // While one lives, the views see a single reset for everything the
    // dataset does ("all" closes the query and opens it at once): it begins
    // when the first is made and ends, with the query's counts then, when
    // the last goes. Nothing may show the grid meanwhile.
    class SingleReset {
    public:
        explicit SingleReset(DataSetModel& model);
        ~SingleReset();
        SingleReset(const SingleReset&) = delete;
        SingleReset& operator=(const SingleReset&) = delete;

    private:
        DataSetModel& model_;
    };

Q_SIGNALS:
    // An error was met and held as LastError(); what failed has ended.
    void Failed(const QString& message);

private:
    // The query when it is open and its rows can be read, else null.
    dbaccess::TZQuery* ActiveQuery() const;
    // The open query when it keeps pending changes, else null.
    dbaccess::TZQuery* EditableQuery() const;
    // The query's row count as the views may be told it; 0 while it is closed.
    int QueryRowsForViews() const;
    // Takes the row and column counts the views are told from the query.
    void TakeQueryCounts() noexcept;
    void FetchForView(std::size_t count);
    // Keeps the message of the exception being handled and tells it.
    void HoldCurrentError() noexcept;

    // The dataset's listener: tells the views of a change made behind the
    // model's back.
    void FollowQuery(const dbaccess::DataEvent& event) noexcept;
    // Tells the views of `count` rows inserted at or removed from `first`,
    // which `change` makes in the query between the two halves of the
    // telling; nullptr when the query holds them already (rows read, or
    // changed behind the model's back). Moves rowCount_ along. On a failure
    // the views hear a change begun end as told, then start over from the
    // query's counts; the error is held when the model was changing the
    // query, and not told when the query held the rows: nothing was lost.
    enum class RowsChange { Inserted, Removed };
    template <typename Change>
    bool TellRowsChanged(RowsChange kind, int first, int count, Change change) noexcept;
    // Every reset of the views goes through these. Resets nest; the
    // outermost end takes the query's counts and, should a view fail while
    // taking them, starts the views over once more. Never throw.
    void BeginReset() noexcept;
    void EndReset(bool startOverOnFailure = true) noexcept;
    // Resets the views to the query's counts, unless a reset under way will.
    void ResetToQuery() noexcept;

    dbaccess::TDataSource& source_;
    int listenerId_ = 0;
    // The counts the views have been told. The dataset tells of a change
    // after it is made, while views must be told before; rows the query has
    // read past rowCount_ are not shown yet: they are its last.
    int rowCount_ = 0;
    int columnCount_ = 0;
    int resetDepth_ = 0;
    // The model's own insertion or removal is under way: the dataset's echo
    // of it changes nothing.
    bool changingRows_ = false;
    QString lastError_;
};

}  // namespace ui
