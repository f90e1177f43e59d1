/*
 * Wraps one prepared SQLite statement, from its text to the values of its rows. The constructor
 * compiles the text and accepts it only if it holds exactly one statement; callers then bind
 * values by name, step through the rows and read the current row's cells. Engine failures while
 * compiling, binding or stepping are raised as exceptions. To run it again, Reset must come before
 * new bindings, because the engine refuses to bind while a run is under way.
 */
#include "engine/Statement.h"

#include "dbaccess/DatabaseError.h"

namespace dbaccess::detail {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    stmt_.reset(raw);
    Check(db, rc);
    // Empty or comment-only text, such as "-- x", compiles with SQLITE_OK and a null statement, so
    // the return code alone would let it through.
    if (!stmt_) throw DatabaseError("The statement text holds no SQL statement");

    // Whitespace and comments after the statement prepare to nothing; anything
    // else is a second statement, which would otherwise be silently ignored.
    const char* end = sql.data() + sql.size();
    sqlite3_stmt* rest = nullptr;
    // For "SELECT 1; -- note" the tail is " -- note" and rest stays null; for "SELECT 1; SELECT 2"
    // it is set. A tail that does not compile raises the engine's own error instead.
    Check(db, sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &rest, nullptr));
    if (rest) {
        // No handle owns this one, so it must be released before the throw.
        sqlite3_finalize(rest);
        throw DatabaseError("The statement text holds more than one SQL statement");
    }
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    ThrowEngineError(db_, rc);
}

// The result is dropped because it only repeats the failure of the last step. Bindings survive a
// reset.
void Statement::Reset() noexcept { sqlite3_reset(stmt_.get()); }

void Statement::ClearBindings() noexcept { sqlite3_clear_bindings(stmt_.get()); }

void Statement::Bind(const std::string& name, const Value& value) {
    const int index = sqlite3_bind_parameter_index(stmt_.get(), (":" + name).c_str());
    // Only where the engine reads a marker differently from the parameter
    // list; binding nothing would store NULL without a word.
    if (index == 0) throw DatabaseError("Parameter \"" + name + "\" is not a parameter of the statement");
    sqlite3_stmt* s = stmt_.get();
    const std::string_view bytes = value.Bytes();
    int rc = SQLITE_OK;
    switch (value.Type()) {
        case CellType::Null: rc = sqlite3_bind_null(s, index); break;
        case CellType::Integer: rc = sqlite3_bind_int64(s, index, value.AsInteger()); break;
        case CellType::Real: rc = sqlite3_bind_double(s, index, value.AsReal()); break;
        case CellType::Text:
            // SQLITE_TRANSIENT makes the engine copy the bytes during the call, so the value need
            // not outlive it.
            rc = sqlite3_bind_text64(s, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        case CellType::Blob:
            rc = sqlite3_bind_blob64(s, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
            break;
    }
    Check(db_, rc);
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_.get()); }

std::string Statement::ColumnName(int column) const {
    const char* name = sqlite3_column_name(stmt_.get(), column);
    return name ? name : "";
}

// Text and blob cells point into the engine's memory and hold only until the next Step or Reset.
CellView Statement::Column(int column) const {
    sqlite3_stmt* s = stmt_.get();
    CellView cell;
    switch (sqlite3_column_type(s, column)) {
        case SQLITE_INTEGER:
            cell.type = CellType::Integer;
            cell.integer = sqlite3_column_int64(s, column);
            break;
        case SQLITE_FLOAT:
            cell.type = CellType::Real;
            cell.real = sqlite3_column_double(s, column);
            break;
        case SQLITE_TEXT: {
            cell.type = CellType::Text;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
            // The length is asked for after the text, since fetching the text may convert the
            // value and change its size.
            cell.bytes = std::string_view(text ? text : "", sqlite3_column_bytes(s, column));
            break;
        }
        case SQLITE_BLOB: {
            cell.type = CellType::Blob;
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(s, column));
            // The engine returns a null pointer for a zero-length blob.
            cell.bytes = std::string_view(blob ? blob : "", sqlite3_column_bytes(s, column));
            break;
        }
        default: break;
    }
    return cell;
}

}  // namespace dbaccess::detail
