#include "dbaccess/TZQuery.h"

#include <algorithm>
#include <limits>
#include <new>

#include "dbaccess/DatabaseError.h"
#include "dbaccess/EngineAccess.h"
#include "dbaccess/ParameterScanner.h"
#include "dbaccess/TDataSource.h"
#include "dbaccess/TZConnection.h"
#include "engine/Statement.h"

namespace dbaccess {

TZQuery::TZQuery() = default;

TZQuery::~TZQuery() {
    Close();
    if (connection_) connection_->Detach(this);
    sources_.ForEach([](TDataSource* source) { source->DataSetDestroyed(); });
}

void TZQuery::SetConnection(TZConnection* connection) {
    if (connection == connection_) return;
    Close();
    prepared_.reset();
    if (connection_) connection_->Detach(this);
    connection_ = connection;
    if (connection_) connection_->Attach(this);
}

void TZQuery::SetSQL(std::string text) {
    Close();
    prepared_.reset();
    sql_ = std::move(text);
    if (!paramCheck_) return;
    std::vector<TParam> rebuilt;
    for (std::string& name : ScanParameterNames(sql_)) {
        auto kept = std::find_if(params_.begin(), params_.end(), [&](const TParam& p) { return p.name == name; });
        rebuilt.push_back(TParam{std::move(name), kept != params_.end() ? std::move(kept->value) : Value()});
    }
    params_ = std::move(rebuilt);
}

TParam& TZQuery::ParamByName(std::string_view name) {
    auto found = std::find_if(params_.begin(), params_.end(), [&](const TParam& p) { return p.name == name; });
    if (found == params_.end()) throw DatabaseError("Parameter \"" + std::string(name) + "\" not found");
    return *found;
}

TZConnection& TZQuery::RequireConnection() {
    if (!connection_) throw DatabaseError("The query has no connection");
    connection_->Connect();
    return *connection_;
}

void TZQuery::ExecSQL() {
    if (active_) Close();
    TZConnection& connection = RequireConnection();
    if (!prepared_) {
        auto statement = std::make_unique<detail::Statement>(detail::EngineAccess::Handle(connection), sql_);
        // The parameter list changes only with the text, which drops the
        // prepared statement: look each name up once, not at every execute.
        std::vector<int> indexes;
        for (const TParam& param : params_) indexes.push_back(statement->ParameterIndex(param.name));
        prepared_ = std::move(statement);
        preparedIndexes_ = std::move(indexes);
    }
    // The statement was reset after its last run. It runs to its end here,
    // and is reset, before any parameter can change: the engine reads the
    // parameters' own bytes rather than copies.
    detail::Statement& statement = *prepared_;
    for (std::size_t i = 0; i < params_.size(); ++i) statement.BindForOneRun(preparedIndexes_[i], params_[i].value);
    const auto scope = connection.BeginStatement(statement.Kind());
    try {
        while (statement.Step()) {
        }
    } catch (...) {
        statement.Reset();
        connection.EndStatement(scope, false);
        throw;
    }
    // Reset at once so the statement holds no lock and no open read while it
    // waits for the next execute.
    statement.Reset();
    connection.EndStatement(scope, true);
}

void TZQuery::Open() {
    if (active_) return;
    TZConnection& connection = RequireConnection();
    auto statement = std::make_unique<detail::Statement>(detail::EngineAccess::Handle(connection), sql_);
    if (statement->ColumnCount() == 0) throw DatabaseError("The statement returns no rows; execute it instead");
    for (const TParam& param : params_) statement->Bind(param.name, param.value);
    // Inside an explicit transaction the read begins the engine's.
    connection.BeginStatement(TZConnection::StatementKind::Reads);
    cursor_ = std::move(statement);
    try {
        ReadRows(kFetchBatch);
    } catch (...) {
        Close();
        throw;
    }
    active_ = true;
    Notify({DataEvent::Kind::Opened});
}

void TZQuery::TakeColumnsOfRunningStatement() {
    // Prepared on the schema this connection last read, the statement is
    // prepared again at its first step when another program has changed the
    // table since: only then are its columns those of the rows it gives, even
    // when it gives none.
    std::vector<std::string> names;
    for (int c = 0; c < cursor_->ColumnCount(); ++c) names.push_back(cursor_->ColumnName(c));
    fieldNames_ = std::move(names);
    fetched_ = RowStore(FieldCount());
    preparedAgain_ = cursor_->TimesPreparedAgain();
    columnsTaken_ = true;
}

void TZQuery::ReadRows(std::size_t count) {
    try {
        for (std::size_t read = 0; read < count; ++read) {
            // Rows are indexed with 32 bits; checked per row so that a large
            // `count` still reads a smaller result set to its end.
            if (fetched_.RowCount() >= std::numeric_limits<std::uint32_t>::max())
                throw DatabaseError("The result set has too many rows");
            // Room for the row's index entry first, so that a row once stored
            // is also listed.
            if (rowIndexBuilt_ && rows_.size() == rows_.capacity()) rows_.reserve(2 * rows_.size() + 1);
            const bool row = cursor_->Step();
            if (!columnsTaken_) {
                TakeColumnsOfRunningStatement();
            } else if (cursor_->TimesPreparedAgain() != preparedAgain_) {
                // The engine prepares a statement again only before it runs, and
                // the running statement's read keeps the schema as it was: this
                // does not happen. Were it to, the statement would start over in
                // another shape, so the rows read so far end the result set.
                throw DatabaseError("The table's columns changed while its rows were being read");
            }
            if (!row) {
                EndReading();
                return;
            }
            fetched_.AppendRow([this](int column) { return cursor_->Column(column); });
            if (rowIndexBuilt_) rows_.push_back(RowRef{static_cast<std::uint32_t>(fetched_.RowCount() - 1), false});
        }
    } catch (...) {
        // Whatever failed (the engine's step, or memory for the row it stepped
        // onto), the result set ends here: the engine would start a failed
        // statement again from its first row, and reading on past a row that
        // could not be stored would leave a gap in the rows.
        cursor_.reset();
        readFailed_ = true;
        try {
            throw;
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryError();
        }
    }
}

void TZQuery::EndReading() noexcept {
    cursor_.reset();  // last row read: release the engine statement at once
    // The rows are all held now: the memory kept for more goes back, and so
    // do the engine's cached pages of what was read (a later statement reads
    // them again from the file).
    fetched_.Finish();
    if (connection_) {
        if (sqlite3* db = detail::EngineAccess::Handle(*connection_)) sqlite3_db_release_memory(db);
    }
}

std::size_t TZQuery::FetchMore(std::size_t count) {
    if (!active_ || !cursor_) return 0;
    const std::size_t first = RecordCount();
    try {
        ReadRows(count);
    } catch (...) {
        // The rows read before the failure stay; the grid must learn of them.
        if (RecordCount() > first) Notify({DataEvent::Kind::RowsFetched, first, RecordCount() - first});
        throw;
    }
    const std::size_t read = RecordCount() - first;
    if (read > 0) Notify({DataEvent::Kind::RowsFetched, first, read});
    return read;
}

void TZQuery::Close() noexcept {
    cursor_.reset();
    columnsTaken_ = false;
    readFailed_ = false;
    fieldNames_.clear();
    fetched_ = RowStore();
    rowIndexBuilt_ = false;
    rows_ = {};
    inserted_.clear();
    edits_.clear();
    deletedFetched_ = 0;
    if (!active_) return;
    active_ = false;
    Notify({DataEvent::Kind::Closed});
}

TZQuery::RowRef TZQuery::RowAt(std::size_t row) const {
    if (row >= RecordCount()) throw DatabaseError("Row index out of range");
    return rowIndexBuilt_ ? rows_[row] : RowRef{static_cast<std::uint32_t>(row), false};
}

void TZQuery::BuildRowIndex() {
    if (rowIndexBuilt_) return;
    std::vector<RowRef> rows;
    rows.reserve(fetched_.RowCount() + 1);
    for (std::size_t i = 0; i < fetched_.RowCount(); ++i) rows.push_back(RowRef{static_cast<std::uint32_t>(i), false});
    rows_ = std::move(rows);
    rowIndexBuilt_ = true;
}

void TZQuery::CheckColumn(int column) const {
    if (column < 0 || column >= FieldCount()) throw DatabaseError("Column index out of range");
}

const std::string& TZQuery::FieldName(int column) const {
    CheckColumn(column);
    return fieldNames_[static_cast<std::size_t>(column)];
}

CellView TZQuery::Cell(std::size_t row, int column) const {
    const RowRef ref = RowAt(row);
    CheckColumn(column);
    if (ref.inserted) return CellView::Of(inserted_[ref.index][static_cast<std::size_t>(column)]);
    if (!edits_.empty()) {
        const auto edit = edits_.find({ref.index, column});
        if (edit != edits_.end()) return CellView::Of(edit->second);
    }
    return fetched_.Cell(ref.index, column);
}

void TZQuery::RequireCache() const {
    if (!active_) throw DatabaseError("The query is not open");
    if (!cachedUpdates_) throw DatabaseError("The query is read-only: cached updates are off");
}

void TZQuery::SetCell(std::size_t row, int column, Value value) {
    RequireCache();
    const RowRef ref = RowAt(row);
    CheckColumn(column);
    if (ref.inserted)
        inserted_[ref.index][static_cast<std::size_t>(column)] = std::move(value);
    else
        edits_[{ref.index, column}] = std::move(value);
    Notify({DataEvent::Kind::CellChanged, row, 1, column});
}

void TZQuery::InsertRow(std::size_t before) {
    RequireCache();
    if (before > RecordCount()) throw DatabaseError("Row index out of range");
    BuildRowIndex();
    inserted_.emplace_back(static_cast<std::size_t>(FieldCount()));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(before),
                 RowRef{static_cast<std::uint32_t>(inserted_.size() - 1), true});
    Notify({DataEvent::Kind::RowInserted, before, 1});
}

void TZQuery::DeleteRow(std::size_t row) {
    RequireCache();
    const RowRef ref = RowAt(row);
    BuildRowIndex();
    if (!ref.inserted) ++deletedFetched_;
    // An inserted row's values stay in inserted_ (unreachable) so that the
    // indices of the other inserted rows do not shift.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    Notify({DataEvent::Kind::RowDeleted, row, 1});
}

bool TZQuery::UpdatesPending() const {
    const bool anyInsertedVisible =
        rowIndexBuilt_ && std::any_of(rows_.begin(), rows_.end(), [](const RowRef& ref) { return ref.inserted; });
    return !edits_.empty() || deletedFetched_ > 0 || anyInsertedVisible;
}

TZQuery::RowChange TZQuery::RowChangeAt(std::size_t row) const {
    const RowRef ref = RowAt(row);
    if (ref.inserted) return RowChange::Inserted;
    const auto edit = edits_.lower_bound({ref.index, std::numeric_limits<int>::min()});
    return edit != edits_.end() && edit->first.first == ref.index ? RowChange::Edited : RowChange::None;
}

void TZQuery::AddDataSource(TDataSource* source) {
    if (!sources_.Any([source](TDataSource* added) { return added == source; })) sources_.Add(source);
}

void TZQuery::RemoveDataSource(TDataSource* source) noexcept {
    sources_.RemoveIf([source](TDataSource* added) { return added == source; });
}

void TZQuery::Notify(const DataEvent& event) {
    sources_.ForEach([&event](TDataSource* source) { source->DataSetChanged(event); });
}

void TZQuery::ConnectionClosing() noexcept {
    Close();
    prepared_.reset();
}

void TZQuery::ConnectionDestroyed() noexcept {
    ConnectionClosing();
    connection_ = nullptr;
}

}  // namespace dbaccess
