#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/ObserverList.h"
#include "dbaccess/rows/RowStore.h"
#include "dbaccess/Value.h"

namespace dbaccess {

class TZConnection;
class TDataSource;
struct DataEvent;
namespace detail {
class Statement;
}

// A named statement parameter and its value (NULL until set).
struct TParam {
    std::string name;
    Value value;
    void SetAsString(std::string text) { value.AssignText(std::move(text)); }
};

// A query over a TZConnection: one statement text with `:name` parameters that
// is either executed (ExecSQL) or opened as a result set (Open) whose rows are
// read lazily in batches. With CachedUpdates, edits, insertions and deletions
// made to the open result set are kept in a cache of pending changes and never
// written to the database; closing the query discards them.
// Not thread-safe: use it from one thread.
class TZQuery {
public:
    // Rows read by Open and by each FetchMore: a screenful of the grid, so the
    // first screen appears without reading rows nobody sees yet.
    static constexpr std::size_t kFetchBatch = 64;

    TZQuery();
    ~TZQuery();
    TZQuery(const TZQuery&) = delete;
    TZQuery& operator=(const TZQuery&) = delete;

    TZConnection* Connection() const { return connection_; }
    void SetConnection(TZConnection* connection);

    bool CachedUpdates() const { return cachedUpdates_; }
    void SetCachedUpdates(bool cached) { cachedUpdates_ = cached; }

    // When true (the default), every change of the text rebuilds Params from its markers.
    bool ParamCheck() const { return paramCheck_; }
    void SetParamCheck(bool check) { paramCheck_ = check; }

    // The statement text. Changing it closes the query, drops the prepared
    // statement and rebuilds Params; a parameter that keeps its name keeps its value.
    const std::string& SQL() const { return sql_; }
    void SetSQL(std::string text);
    void ClearSQL() { SetSQL(std::string()); }

    const std::vector<TParam>& Params() const { return params_; }
    // The parameter of that name; raises DatabaseError naming it when there is none.
    TParam& ParamByName(std::string_view name);

    // Runs the statement, which need not return rows, with the current
    // parameter values. Closes the query first and opens the connection if it
    // is closed. The prepared statement is kept for the next ExecSQL of the same text.
    void ExecSQL();

    // Runs a statement that returns rows and reads a first batch of them.
    // Opens the connection if needed. No-op when already open. On failure the
    // query stays closed.
    void Open();
    // Ends the result set and drops its rows and pending changes. No-op when closed. Never throws.
    void Close() noexcept;
    bool Active() const { return active_; }

    // Result set: columns, and rows as the grid sees them (pending changes applied).
    int FieldCount() const { return static_cast<int>(fieldNames_.size()); }
    // The column's name; raises DatabaseError when there is no such column.
    const std::string& FieldName(int column) const;
    std::size_t RecordCount() const { return rowIndexBuilt_ ? rows_.size() : fetched_.RowCount(); }
    CellView Cell(std::size_t row, int column) const;

    // True while rows remain unread. FetchMore reads up to `count` more and
    // returns how many it read; the engine statement is finalized after the
    // last. When reading fails part way (the engine's error, or
    // OutOfMemoryError where a row cannot be stored), FetchMore raises it; the
    // rows read before stay (and are announced) and no more can be fetched.
    bool CanFetchMore() const { return cursor_ != nullptr; }
    std::size_t FetchMore(std::size_t count = kFetchBatch);
    // True once reading has ended in a failure rather than at the last row:
    // the rows held are not all the result set's. Set before the rows read
    // before the failure are announced; cleared when the query closes.
    bool ReadFailed() const { return readFailed_; }

    // Cached changes. Each raises DatabaseError when the query is closed or
    // CachedUpdates is off (this layer never writes grid edits to the database).
    void SetCell(std::size_t row, int column, Value value);
    void InsertRow(std::size_t before);  // before == RecordCount() appends
    void DeleteRow(std::size_t row);
    bool UpdatesPending() const;
    // What the cache holds for a visible row: nothing, edited cells, or the
    // whole row (inserted). Raises DatabaseError when the row is out of range.
    enum class RowChange { None, Edited, Inserted };
    RowChange RowChangeAt(std::size_t row) const;

    // For TDataSource: attach and detach a listener of this dataset's events.
    // Sources are told of changes from Close() too, which cannot fail: they must not throw.
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source) noexcept;
    // For TZConnection: it is closing; drop everything tied to the engine handle.
    void ConnectionClosing() noexcept;
    void ConnectionDestroyed() noexcept;

private:
    // Where a visible row comes from: a row read from the database, or one
    // inserted into the cache (index into inserted_).
    struct RowRef {
        std::uint32_t index;
        bool inserted;
    };

    RowRef RowAt(std::size_t row) const;  // raises DatabaseError when out of range
    void BuildRowIndex();
    void CheckColumn(int column) const;
    TZConnection& RequireConnection();
    void EndReading() noexcept;  // after the last row
    void RequireCache() const;
    void ReadRows(std::size_t count);
    void TakeColumnsOfRunningStatement();
    void Notify(const DataEvent& event);

    TZConnection* connection_ = nullptr;
    bool cachedUpdates_ = false;
    bool paramCheck_ = true;
    std::string sql_;
    std::vector<TParam> params_;
    std::unique_ptr<detail::Statement> prepared_;  // kept for repeated ExecSQL
    std::vector<int> preparedIndexes_;             // engine index of each of params_ in prepared_
    std::unique_ptr<detail::Statement> cursor_;    // open result set with rows left
    bool readFailed_ = false;
    // The columns are taken at the statement's first step, when the engine
    // has prepared it on the schema as it is; how often it had been prepared again then.
    bool columnsTaken_ = false;
    int preparedAgain_ = 0;

    bool active_ = false;
    std::vector<std::string> fieldNames_;
    RowStore fetched_;
    // The visible rows in order. Until the first cached insertion or deletion
    // the rows are exactly the fetched ones, and no index is kept.
    bool rowIndexBuilt_ = false;
    std::vector<RowRef> rows_;
    std::vector<std::vector<Value>> inserted_;
    std::map<std::pair<std::uint32_t, int>, Value> edits_;  // (fetched row, column) -> value
    std::size_t deletedFetched_ = 0;

    ObserverList<TDataSource*> sources_;
};

}  // namespace dbaccess
