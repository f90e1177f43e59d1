#include "engine/Statement.h"

#include "dbaccess/DatabaseError.h"

namespace dbaccess::detail {

namespace {

// Where the first token of `text` from `at` on starts, past whitespace,
// semicolons and complete comments; npos when nothing but those follows, and
// `at` of an unterminated comment (so the engine gets the last word).
std::size_t SkipSpaceAndComments(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ';') {
            ++at;
        } else if (text.substr(at, 2) == "--") {
            const std::size_t lineEnd = text.find('\n', at);
            if (lineEnd == std::string_view::npos) return std::string_view::npos;
            at = lineEnd + 1;
        } else if (text.substr(at, 2) == "/*") {
            const std::size_t commentEnd = text.find("*/", at + 2);
            if (commentEnd == std::string_view::npos) return at;
            at = commentEnd + 2;
        } else {
            return at;
        }
    }
    return std::string_view::npos;
}

// True when `text` holds only whitespace, semicolons and complete comments:
// what the engine prepares to no statement at all. Anything else (even an
// unterminated comment) answers false, so the engine gets the last word.
bool HoldsNoStatement(std::string_view text) { return SkipSpaceAndComments(text, 0) == std::string_view::npos; }

// True when the statement `text` begins with `keyword`, in any case.
bool BeginsWith(std::string_view text, std::string_view keyword) {
    const std::size_t at = SkipSpaceAndComments(text, 0);
    if (at == std::string_view::npos || text.size() - at < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        const char c = text[at + i];
        if ((c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) != keyword[i]) return false;
    }
    const std::size_t after = at + keyword.size();
    if (after == text.size()) return true;
    const char next = text[after];
    return !((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') ||
             next == '_' || static_cast<unsigned char>(next) >= 0x80);
}

// Whether running `stmt` may change the database, and whether the engine
// runs it inside a transaction.
StatementKind KindOf(sqlite3_stmt* stmt) {
    if (sqlite3_stmt_readonly(stmt)) return StatementKind::Reads;
    // What the engine will not run inside a transaction (or, for a pragma,
    // may not: changing the journal mode, say).
    const char* sql = sqlite3_sql(stmt);
    const std::string_view text = sql ? sql : "";
    for (const std::string_view keyword : {"VACUUM", "ATTACH", "DETACH", "PRAGMA"})
        if (BeginsWith(text, keyword)) return StatementKind::WritesOutsideTransactions;
    return StatementKind::Writes;
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    stmt_.reset(raw);
    Check(db, rc);
    if (!stmt_) throw DatabaseError("The statement text holds no SQL statement");
    // Once: the text and what it does stay the statement's for its life, and a
    // query executes the same statement for every row it writes.
    kind_ = KindOf(stmt_.get());

    // Whitespace and comments after the statement prepare to nothing; anything
    // else is a second statement, which would otherwise be silently ignored.
    // The common tails are told apart here; the rest go through the engine.
    const char* end = sql.data() + sql.size();
    if (HoldsNoStatement(std::string_view(tail, static_cast<std::size_t>(end - tail)))) return;
    sqlite3_stmt* rest = nullptr;
    Check(db, sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &rest, nullptr));
    if (rest) {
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

void Statement::Reset() noexcept { sqlite3_reset(stmt_.get()); }

int Statement::ParameterIndex(const std::string& name) const {
    const int index = sqlite3_bind_parameter_index(stmt_.get(), (":" + name).c_str());
    // Only where the engine reads a marker differently from the parameter
    // list; binding nothing would store NULL without a word.
    if (index == 0) throw DatabaseError("Parameter \"" + name + "\" is not a parameter of the statement");
    return index;
}

void Statement::Bind(int index, const Value& value) { Bind(index, value, SQLITE_TRANSIENT); }

void Statement::BindForOneRun(int index, const Value& value) { Bind(index, value, SQLITE_STATIC); }

void Statement::Bind(int index, const Value& value, void (*lifetime)(void*)) {
    sqlite3_stmt* s = stmt_.get();
    const std::string_view bytes = value.Bytes();
    int rc = SQLITE_OK;
    switch (value.Type()) {
        case CellType::Null: rc = sqlite3_bind_null(s, index); break;
        case CellType::Integer: rc = sqlite3_bind_int64(s, index, value.AsInteger()); break;
        case CellType::Real: rc = sqlite3_bind_double(s, index, value.AsReal()); break;
        case CellType::Text:
            rc = sqlite3_bind_text64(s, index, bytes.data(), bytes.size(), lifetime, SQLITE_UTF8);
            break;
        case CellType::Blob:
            rc = sqlite3_bind_blob64(s, index, bytes.data(), bytes.size(), lifetime);
            break;
    }
    Check(db_, rc);
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_.get()); }

int Statement::TimesPreparedAgain() const { return sqlite3_stmt_status(stmt_.get(), SQLITE_STMTSTATUS_REPREPARE, 0); }

std::string Statement::ColumnName(int column) const {
    const char* name = sqlite3_column_name(stmt_.get(), column);
    return name ? name : "";
}

CellView Statement::Column(int column) const {
    // One engine call per cell; the value's own accessors take no lock.
    sqlite3_value* value = sqlite3_column_value(stmt_.get(), column);
    CellView cell;
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            cell.type = CellType::Integer;
            cell.integer = sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT:
            cell.type = CellType::Real;
            cell.real = sqlite3_value_double(value);
            break;
        case SQLITE_TEXT: {
            cell.type = CellType::Text;
            // A text the engine must convert (from a UTF-16 file) comes back
            // null when the memory for it cannot be had.
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            if (!text) throw DatabaseError(sqlite3_errstr(SQLITE_NOMEM), SQLITE_NOMEM);
            cell.bytes = std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
            break;
        }
        case SQLITE_BLOB: {
            cell.type = CellType::Blob;
            const auto* blob = static_cast<const char*>(sqlite3_value_blob(value));
            cell.bytes = std::string_view(blob ? blob : "", static_cast<std::size_t>(sqlite3_value_bytes(value)));
            break;
        }
        default: break;
    }
    return cell;
}

}  // namespace dbaccess::detail
