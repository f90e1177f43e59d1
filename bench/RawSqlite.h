#pragma once

// The baseline side of the benchmarks: the same work done straight on the
// SQLite C API, plus the scratch folders and tables the benchmarks create.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

struct sqlite3;

namespace benchraw {

// A fresh folder under `parent` (the system's temporary folder by default),
// removed with everything in it.
class ScratchDir {
public:
    explicit ScratchDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// /dev/shm where it exists (memory-backed, so a commit costs no disk sync),
// else the system's temporary folder.
std::filesystem::path MemoryFolder();

// The flags the database layer opens its files with, so both sides run the
// same engine configuration.
int OpenFlags();

struct CloseDb {
    void operator()(sqlite3* db) const noexcept;
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

Db Open(const std::string& path);
void Exec(sqlite3* db, const std::string& sql);

// Table adm (id INTEGER PRIMARY KEY, f_user TEXT, note TEXT) with `rows` rows
// ("1", "row number 1"), ...; the table of "all" on a large database.
void CreateLargeTable(const std::string& path, long rows);

// Prepares `sql`, steps up to `maxRows` rows reading every column as text,
// finalizes. Returns the bytes read, so the work cannot be optimised away.
std::size_t ReadAsText(sqlite3* db, const char* sql, std::size_t maxRows);

// One transaction of `rows` inserts of the texts "1", "2", ... into
// adm (f_user): prepare once, then bind, step, reset per row.
void InsertNumbers(sqlite3* db, const char* insertSql, int rows);

}  // namespace benchraw
