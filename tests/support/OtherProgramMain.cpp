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
//   replace:N        makes a new database beside it (adm's schema, N rows of
//                    its own, the same journal mode) and renames it over the
//                    file, as a tool that restores a copy does; the old log
//                    and its index stay where they are
//   delete:N         deletes the file, its log, its index and its journal,
//                    then makes a new database there like replace:N
// Exits 0 when every step succeeded, else 1 after printing "error: <message>".

#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
    } else if (name == "hold-write") {
        Exec(db.get(), "BEGIN IMMEDIATE; " + InsertRows("adm", "f_user", rows));
        HoldUntilTold();
        Exec(db.get(), "COMMIT");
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
