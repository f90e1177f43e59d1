// Another program working on the same database file as the one under test:
// a separate process, on the engine's C API alone. It runs its steps in
// order, each on a connection of its own that it closes again:
//   other_program DATABASE STEP...
//   read             reads every table, then closes
//   write:N          adds N rows to adm ("other 1" ...), then closes
//   write-other:N    adds N rows to a table of its own, then closes
//   checkpoint       folds the write-ahead log back into the file and empties it
//   vacuum           rewrites the whole file
//   hold-read        takes a read transaction, says "holding", waits for a line on stdin
//   hold-write:N     takes the write lock and adds N rows, says "holding",
//                    waits for a line on stdin, then commits
//   hold-exclusive:N the same in an exclusive transaction: in a rollback-journal
//                    file nobody else can even read meanwhile
//   add-column       adds a column "note" to adm (default 'new')
//   rename-column    renames adm's column id to row_id
//   recreate         drops adm and makes it again with the columns id, note, f_user (same rows)
//   fts-trigger      keeps an FTS5 index of adm's f_user up to date with triggers
//                    (the external-content pattern of SQLite's FTS5 documentation)
//   fts-view         turns adm into a view over an FTS5 table of the rows, which
//                    triggers keep up to date; inserting into and deleting from adm still work
//   view             adds a view v over adm
//   raise-free-count:N  damages the file: folds the log into it, then raises
//                    the free-page count in its header (offset 36) by N with plain file writes
//   replace:N        makes a new database beside it (adm's schema, N rows of
//                    its own, the same journal mode) and renames it over the
//                    file, as a tool that restores a copy does; the old log
//                    and its index stay where they are
//   delete:N         deletes the file, its log, its index and its journal,
//                    then makes a new database there like replace:N
// Exits 0 when every step succeeded, else 1 after printing "error: <message>".

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection Open(const char* path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path, &raw, SQLITE_OPEN_READWRITE, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) throw std::runtime_error(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    // Waits for the program under test as long as a user would.
    sqlite3_busy_timeout(raw, 10000);
    return db;
}

void Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

std::string InsertRows(const char* table, const std::string& column, int rows) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
           ") INSERT INTO " + table + " (" + column + ") SELECT 'other ' || i FROM n;";
}

// Triggers that keep the FTS5 index `index` of the table `rows` up to date.
std::string IndexTriggers(const std::string& rows, const std::string& index) {
    return "CREATE TRIGGER " + rows + "_ai AFTER INSERT ON " + rows + " BEGIN INSERT INTO " + index +
           " (rowid, f_user) VALUES (new.id, new.f_user); END;"
           "CREATE TRIGGER " + rows + "_ad AFTER DELETE ON " + rows + " BEGIN INSERT INTO " + index + " (" + index +
           ", rowid, f_user) VALUES ('delete', old.id, old.f_user); END;"
           "CREATE TRIGGER " + rows + "_au AFTER UPDATE ON " + rows + " BEGIN INSERT INTO " + index + " (" + index +
           ", rowid, f_user) VALUES ('delete', old.id, old.f_user); INSERT INTO " + index +
           " (rowid, f_user) VALUES (new.id, new.f_user); END;";
}

// Raises the free-page count in the header of the database file at `path`
// by `pages`, once its log has been folded into it and `db` closed.
void RaiseFreeCount(Connection& db, const char* path, int pages) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)", -1, &raw, nullptr) != SQLITE_OK ||
        sqlite3_step(raw) != SQLITE_ROW || sqlite3_column_int(raw, 0) != 0) {
        sqlite3_finalize(raw);
        throw std::runtime_error("the log could not be folded into the file");
    }
    sqlite3_finalize(raw);
    db.reset();
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char bytes[4] = {};
    file.seekg(36);
    file.read(reinterpret_cast<char*>(bytes), 4);
    std::uint32_t count = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                          (std::uint32_t{bytes[2]} << 8) | bytes[3];
    count += static_cast<std::uint32_t>(pages);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(count >> (24 - 8 * i));
    file.seekp(36);
    file.write(reinterpret_cast<const char*>(bytes), 4);
    file.close();
    if (!file) throw std::runtime_error("the header could not be written");
}

std::string Text(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    std::string text;
    if (sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_text(raw, 0))
        text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    sqlite3_finalize(raw);
    return text;
}

// A new database at `path` with adm's schema (from `schema`), in journal
// mode `journal`, holding `rows` rows of this program.
void MakeDatabase(const std::string& path, const std::string& schema, const std::string& journal, int rows) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errstr(rc));
    Exec(db.get(), "PRAGMA journal_mode=" + journal + "; " + schema + "; " + InsertRows("adm", "f_user", rows));
}

// Waits for the test to say go on.
void HoldUntilTold() {
    std::cout << "holding" << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

void RunStep(const char* path, const std::string& step) {
    const std::size_t colon = step.find(':');
    const std::string name = step.substr(0, colon);
    const int rows = colon == std::string::npos ? 0 : std::stoi(step.substr(colon + 1));
    if (name == "replace" || name == "delete") {
        std::string schema;
        std::string journal;
        {
            Connection old = Open(path);
            schema = Text(old.get(), "SELECT sql FROM sqlite_schema WHERE name = 'adm'");
            journal = Text(old.get(), "PRAGMA journal_mode");
        }
        const std::string file = path;
        if (name == "replace") {
            MakeDatabase(file + ".new", schema, journal, rows);
            if (rename((file + ".new").c_str(), path) != 0) throw std::runtime_error("cannot rename over the file");
        } else {
            for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((file + suffix).c_str());
            MakeDatabase(file, schema, journal, rows);
        }
        return;
    }
    Connection db = Open(path);
    if (name == "read") {
        Exec(db.get(), "SELECT count(*) FROM adm; SELECT count(*) FROM sqlite_schema;");
    } else if (name == "write") {
        Exec(db.get(), InsertRows("adm", "f_user", rows));
    } else if (name == "write-other") {
        Exec(db.get(), "CREATE TABLE IF NOT EXISTS other_rows (x TEXT); " + InsertRows("other_rows", "x", rows));
    } else if (name == "checkpoint") {
        Exec(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
    } else if (name == "vacuum") {
        Exec(db.get(), "VACUUM");
    } else if (name == "hold-read") {
        Exec(db.get(), "BEGIN; SELECT count(*) FROM adm;");
        HoldUntilTold();
        Exec(db.get(), "COMMIT");
    } else if (name == "hold-write" || name == "hold-exclusive") {
        Exec(db.get(), (name == "hold-write" ? "BEGIN IMMEDIATE; " : "BEGIN EXCLUSIVE; ") +
                           InsertRows("adm", "f_user", rows));
        HoldUntilTold();
        Exec(db.get(), "COMMIT");
    } else if (name == "add-column") {
        Exec(db.get(), "ALTER TABLE adm ADD COLUMN note TEXT DEFAULT 'new'");
    } else if (name == "rename-column") {
        Exec(db.get(), "ALTER TABLE adm RENAME COLUMN id TO row_id");
    } else if (name == "recreate") {
        Exec(db.get(),
             "BEGIN; CREATE TABLE adm_new (id INTEGER PRIMARY KEY, note TEXT DEFAULT 'new', f_user TEXT);"
             "INSERT INTO adm_new (id, f_user) SELECT id, f_user FROM adm; DROP TABLE adm;"
             "ALTER TABLE adm_new RENAME TO adm; COMMIT;");
    } else if (name == "fts-trigger") {
        Exec(db.get(), "BEGIN; CREATE VIRTUAL TABLE adm_fts USING fts5(f_user, content='adm', content_rowid='id');" +
                           IndexTriggers("adm", "adm_fts") +
                           "INSERT INTO adm_fts (adm_fts) VALUES ('rebuild'); COMMIT;");
    } else if (name == "fts-view") {
        Exec(db.get(),
             "BEGIN; ALTER TABLE adm RENAME TO adm_rows;"
             "CREATE VIRTUAL TABLE adm_text USING fts5(f_user, content='adm_rows', content_rowid='id');" +
                 IndexTriggers("adm_rows", "adm_text") +
                 "INSERT INTO adm_text (adm_text) VALUES ('rebuild');"
                 "CREATE VIEW adm AS SELECT rowid AS id, f_user FROM adm_text;"
                 "CREATE TRIGGER adm_insert INSTEAD OF INSERT ON adm BEGIN"
                 " INSERT INTO adm_rows (f_user) VALUES (new.f_user); END;"
                 "CREATE TRIGGER adm_delete INSTEAD OF DELETE ON adm BEGIN"
                 " DELETE FROM adm_rows WHERE id = old.id; END; COMMIT;");
    } else if (name == "view") {
        Exec(db.get(), "CREATE VIEW v AS SELECT * FROM adm");
    } else if (name == "raise-free-count") {
        RaiseFreeCount(db, path, rows);
    } else {
        throw std::runtime_error("unknown step " + step);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: other_program DATABASE STEP..." << std::endl;
        return 2;
    }
    try {
        for (int i = 2; i < argc; ++i) RunStep(argv[1], argv[i]);
    } catch (const std::exception& error) {
        std::cout << "error: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
