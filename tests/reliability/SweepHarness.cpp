/*
 * Runs the database commands under test and judges what they leave behind. A Program joins the
 * commands to a connection, a query and a recording display; RunCommand turns one command into an
 * Outcome, and CheckTrial holds that outcome, the file and a following "all" against the rows
 * before the command and the rows it should produce. Rows shown by the program and rows read
 * straight from the file take the same text form, so they compare with ==. The file helpers open a
 * connection of their own for each call, apart from the one under test.
 */
#include "SweepHarness.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "dbaccess/StoredSettings.h"

namespace reliability {
namespace {

// In the functions below the statement handle is declared after the file handle, so the statement
// is finalized before its connection closes.
struct FileCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using FileHandle = std::unique_ptr<sqlite3, FileCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Opens the file through the engine's default VFS, never creating it.
FileHandle OpenFile(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite usually hands back a handle even when opening fails, so it is owned before rc is
    // checked and is closed when the throw leaves. The message comes from rc, since the handle may
    // be null.
    FileHandle db(raw);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path + ": " + sqlite3_errstr(rc));
    // Waits up to ten seconds for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(raw, 10000);
    return db;
}

// 17 significant digits tell any two different finite doubles apart, so equal text means an equal
// value. The longest such text has 24 characters (sign, 17 digits, point, e-308), which fits the
// buffer.
std::string RealText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The type prefix keeps values apart that read alike: the number 5 gives "integer:5", the text "5"
// gives "text:5".
std::string CellText(dbaccess::CellType type, std::int64_t integer, double real, std::string_view bytes) {
    switch (type) {
        case dbaccess::CellType::Null: return "null:";
        case dbaccess::CellType::Integer: return "integer:" + std::to_string(integer);
        case dbaccess::CellType::Real: return "real:" + RealText(real);
        case dbaccess::CellType::Text: return "text:" + std::string(bytes);
        case dbaccess::CellType::Blob: return "blob:" + std::string(bytes);
    }
    return "?";
}

// The quotes make the empty first progress text visible, as in '','1','2'.
std::string JoinProgress(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        if (!joined.empty()) joined += ',';
        joined += '\'' + text + '\'';
    }
    return joined;
}

}  // namespace

// "", "1", ..., "k" (k from 0 to 50), then "OK" when `finished`.
bool IsProgressOfInsert(const std::vector<std::string>& progress, bool finished) {
    if (progress.empty() || progress[0] != "") return false;
    // With finished true and a single text, 1 - 1 - 1 wraps round to a huge unsigned number; the
    // size check on the next line rejects that case before the loop runs. A full insert has 52
    // texts, which gives 50 numbers. Unfinished, 52 texts would give 51 and are refused, so a
    // complete run ending in "OK" never passes as a partial one.
    const std::size_t numbers = progress.size() - 1 - (finished ? 1 : 0);
    if (progress.size() < 1 + (finished ? 1u : 0u) || numbers > 50) return false;
    for (std::size_t i = 1; i <= numbers; ++i)
        if (progress[i] != std::to_string(i)) return false;
    if (finished) return numbers == 50 && progress.back() == "OK";
    return true;
}

// Both refused texts are SQLite's own: the first is its text for SQLITE_OK, the second for a code
// it does not know. Either would mean that the real cause was lost on the way.
bool IsClearMessage(const std::string& message) {
    return !message.empty() && message != "not an error" && message != "unknown error";
}

const char* NameOf(Command command) {
    switch (command) {
        case Command::InsertFifty: return "insert50";
        case Command::ClearData: return "clear";
        case Command::ShowAll: return "all";
    }
    return "?";
}

const char* NameOf(Journal journal) { return journal == Journal::Wal ? "wal" : "rollback"; }

Program::Program(const std::string& path, const std::string& vfs, int busyTimeoutMs)
    : commands(connection, query, display, path) {
    // The caller's VFS and busy timeout are set after the stored settings, so that they have the
    // last word, and before Connect, so that they are in place when it runs.
    dbaccess::ApplyStoredSettings(connection, query, source);
    connection.SetVfs(vfs);
    connection.SetBusyTimeoutMs(busyTimeoutMs);
    commands.Connect();
}

Rows Program::ShowAll() {
    commands.ShowAll();
    return ShownRows();
}

// Fetches to the end first, so that the rows not yet loaded are included. This changes the query:
// a caller that wants to know whether rows were still waiting must ask CanFetchMore before. An
// exception from FetchMore passes through.
Rows Program::ShownRows() {
    while (query.CanFetchMore()) query.FetchMore();
    Rows rows;
    for (std::size_t r = 0; r < query.RecordCount(); ++r) {
        std::string row;
        for (int c = 0; c < query.FieldCount(); ++c) {
            const dbaccess::CellView cell = query.Cell(r, c);
            if (c) row += '|';
            row += CellText(cell.type, cell.integer, cell.real, cell.bytes);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string Outcome::Describe() const {
    std::string text;
    switch (kind) {
        case Kind::Succeeded: text = "succeeded"; break;
        case Kind::ShowedError: text = "showed the message"; break;
        case Kind::Raised: text = "raised \"" + raised + "\""; break;
    }
    return text + ", progress [" + JoinProgress(progress) + "], messages [" + JoinProgress(messages) + "]";
}

Outcome RunCommand(Program& program, Command command) {
    // A fresh display, so that the outcome holds only what this command showed and nothing from an
    // earlier one.
    program.display = RecordingDisplay();
    Outcome outcome;
    try {
        switch (command) {
            case Command::InsertFifty: program.commands.InsertFifty(); break;
            case Command::ClearData: program.commands.ClearData(); break;
            case Command::ShowAll: program.commands.ShowAll(); break;
        }
    } catch (const std::exception& error) {
        outcome.kind = Outcome::Kind::Raised;
        outcome.raised = error.what();
    }
    outcome.progress = program.display.progress;
    outcome.messages = program.display.messages;
    // Insert reports a failure by a message without throwing, so a return with messages counts as
    // a failure. If the command also raised, the kind stays Raised and the messages are kept for
    // CheckTrial to see.
    if (outcome.kind == Outcome::Kind::Succeeded && !outcome.messages.empty())
        outcome.kind = Outcome::Kind::ShowedError;
    return outcome;
}

// Gives "ok" for a whole file, otherwise the problems found, one to a line. Errors while preparing
// or stepping are returned as text too, so a caller need only compare with "ok"; a file that
// cannot be opened still throws.
std::string IntegrityCheck(const std::string& path) {
    FileHandle db = OpenFile(path);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &raw, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(db.get());
    StatementHandle stmt(raw);
    std::string result;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        if (!result.empty()) result += '\n';
        result += text ? text : "";
    }
    if (rc != SQLITE_DONE) return sqlite3_errmsg(db.get());
    return result;
}

// Reads with the SELECT text of TestCommands and builds each row as ShownRows does, so the two
// results can be compared directly. A read that stops early throws rather than passing for a
// shorter table.
Rows ReadRows(const std::string& path) {
    FileHandle db = OpenFile(path);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), commands::TestCommands::kSelectText, -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot read adm: ") + sqlite3_errmsg(db.get()));
    StatementHandle stmt(raw);
    Rows rows;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(raw); ++c) {
            // The numbers must match the values of CellType in the order Null, Integer, Real,
            // Text, Blob. The type is asked for before any value, because SQLite leaves it
            // undefined after a conversion, such as reading an integer as text.
            const auto type = static_cast<dbaccess::CellType>(
                sqlite3_column_type(raw, c) == SQLITE_NULL      ? 0
                : sqlite3_column_type(raw, c) == SQLITE_INTEGER ? 1
                : sqlite3_column_type(raw, c) == SQLITE_FLOAT   ? 2
                : sqlite3_column_type(raw, c) == SQLITE_TEXT    ? 3
                                                                : 4);
            const void* bytes = type == dbaccess::CellType::Blob ? sqlite3_column_blob(raw, c)
                                                                  : static_cast<const void*>(sqlite3_column_text(raw, c));
            // The length is asked for after the text or blob, so that it belongs to that form.
            // NULL and an empty blob give a null pointer with length 0, which becomes an empty
            // view.
            const std::string_view view(static_cast<const char*>(bytes ? bytes : ""),
                                        static_cast<std::size_t>(sqlite3_column_bytes(raw, c)));
            if (c) row += '|';
            row += CellText(type, sqlite3_column_int64(raw, c), sqlite3_column_double(raw, c), view);
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("cannot read adm: ") + sqlite3_errmsg(db.get()));
    return rows;
}

bool CanTakeWriteLock(const std::string& path) {
    FileHandle db = OpenFile(path);
    // Replaces the ten seconds set by OpenFile, so that a held lock is answered at once.
    // sqlite3_exec stops at the first error, so ROLLBACK runs only when the lock was taken.
    sqlite3_busy_timeout(db.get(), 0);
    return sqlite3_exec(db.get(), "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void ExecOnFile(const std::string& path, const std::string& sql) {
    FileHandle db = OpenFile(path);
    char* error = nullptr;
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before the engine's buffer is freed. A transaction that the failed
        // SQL left open is rolled back when the handle closes.
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(message + " in: " + sql);
    }
}

void CreateDatabase(const std::string& path, const std::string& schema) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    FileHandle db(raw);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot create " + path);
    // Closed before ExecOnFile opens the file again; that open never creates one, so the file has
    // to exist by now.
    db.reset();
    ExecOnFile(path, schema);
}

void CreateSweepDatabase(const std::string& path, Journal journal) {
    CreateDatabase(path, std::string("PRAGMA journal_mode=") + (journal == Journal::Wal ? "WAL" : "DELETE") +
                             "; CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT);");
    ResetSweepTable(path);
}

// Replaces the table in one transaction, so a failure leaves the old rows. For rows = 3 the ids
// are 1 to 3 with the texts "1" to "3". The recursion starts from a row, so there is at least one
// even for 0.
void ResetSweepTable(const std::string& path, int rows) {
    ExecOnFile(path, "BEGIN; DELETE FROM adm;"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                         std::to_string(rows) +
                         ")"
                         " INSERT INTO adm (id, f_user) SELECT i, CAST(i AS TEXT) FROM n; COMMIT;");
}

// Predicts the table after a full insert: ids go on from the highest one, as SQLite assigns them
// here, and the texts start again at 1. After a last row "integer:3|text:3" come
// "integer:4|text:1" and "integer:5|text:2"; an empty table starts at id 1.
Rows PlusFifty(const Rows& before) {
    std::int64_t lastId = 0;
    for (const std::string& row : before) {
        const std::size_t end = row.find('|');
        if (row.rfind("integer:", 0) == 0) lastId = std::max<std::int64_t>(lastId, std::stoll(row.substr(8, end - 8)));
    }
    Rows after = before;
    for (int n = 1; n <= commands::TestCommands::kRowsToInsert; ++n)
        after.push_back("integer:" + std::to_string(lastId + n) + "|text:" + std::to_string(n));
    return after;
}

// Returns an empty string when the trial is in order, otherwise the problems found, joined, so
// that one failed check does not hide the next. Only a file whose rows cannot be read ends it
// early, as the other checks need them.
std::string CheckTrial(Command command, const Outcome& outcome, const Rows& before,
                       const std::optional<Rows>& shownAfter, const std::string& showAllError,
                       const std::string& path) {
    std::ostringstream problems;
    const std::string integrity = IntegrityCheck(path);
    if (integrity != "ok") problems << "integrity check: " << integrity << "; ";
    Rows inFile;
    try {
        inFile = ReadRows(path);
    } catch (const std::exception& error) {
        return problems.str() + error.what();
    }
    const Rows done = command == Command::InsertFifty ? PlusFifty(before)
                      : command == Command::ClearData ? Rows{}
                                                      : before;
    if (inFile != before && inFile != done)
        problems << "the file holds " << inFile.size() << " rows, neither the " << before.size()
                 << " before nor the " << done.size() << " after; ";
    // Compared with what the file holds now, not with the expected rows, so a wrong file and a
    // wrong display are reported separately.
    if (!shownAfter)
        problems << "a following \"all\" failed: " << showAllError << "; ";
    else if (*shownAfter != inFile)
        problems << "a following \"all\" showed " << shownAfter->size() << " rows, the file holds " << inFile.size()
                 << "; ";

    const bool insert = command == Command::InsertFifty;
    if (!insert && (!outcome.progress.empty() || !outcome.messages.empty()))
        problems << "the command showed progress or a message; ";
    switch (outcome.kind) {
        case Outcome::Kind::Succeeded:
            if (inFile != done) problems << "reported done, but the file does not hold its work; ";
            if (insert && !IsProgressOfInsert(outcome.progress, true)) problems << "progress is not 1 to 50, OK; ";
            break;
        case Outcome::Kind::ShowedError:
            if (!insert || outcome.messages != std::vector<std::string>{"error"})
                problems << "unexpected messages; ";
            // A shown "error" promises a rollback, so here only the rows before will do.
            if (inFile != before) problems << "showed \"error\" but the file kept the rows it rolled back; ";
            if (!IsProgressOfInsert(outcome.progress, false)) problems << "progress is not 1 to k; ";
            break;
        // A raised insert or clear may have left either state, and the check above already limits
        // the file to those two, so neither is demanded here.
        case Outcome::Kind::Raised:
            if (!IsClearMessage(outcome.raised)) problems << "the error says nothing: \"" << outcome.raised << "\"; ";
            if (insert && !IsProgressOfInsert(outcome.progress, false)) problems << "progress is not 1 to k; ";
            if (insert && !outcome.messages.empty()) problems << "showed a message and raised; ";
            if (command == Command::ShowAll && inFile != before) problems << "\"all\" changed the file; ";
            break;
    }
    return problems.str();
}

// Printing on destruction gives the summary line even when a fatal assertion ends the test early.
SweepReport::~SweepReport() {
    std::ostringstream line;
    line << "SWEEP name=" << name_ << " trials=" << trials_ << " faults=" << faults_ << " outcome_ok=" << ok_
         << " outcome_failed=" << failed_;
    for (const auto& [key, amount] : extra_) line << ' ' << key << '=' << amount;
    std::cout << line.str() << std::endl;
}

void SweepReport::AddTrial(std::int64_t faultsInjected, const Outcome& outcome) {
    AddTrial(faultsInjected, outcome.Failed());
    switch (outcome.kind) {
        case Outcome::Kind::Succeeded: break;
        case Outcome::Kind::ShowedError: Note("showed_error"); break;
        case Outcome::Kind::Raised: Note("raised"); break;
    }
}

void SweepReport::AddTrial(std::int64_t faultsInjected, bool failed) {
    ++trials_;
    faults_ += faultsInjected;
    ++(failed ? failed_ : ok_);
}

}  // namespace reliability
