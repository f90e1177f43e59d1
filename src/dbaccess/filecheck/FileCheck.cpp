#include "dbaccess/filecheck/FileCheck.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dbaccess/DatabaseError.h"
#include "engine/Engine.h"
#include "engine/InterceptingVfs.h"

namespace dbaccess {

namespace {

// Where the running check counts the bytes its connection reads: the check's
// reads all happen on the thread that runs it.
thread_local std::atomic<std::uint64_t>* bytesReadHere = nullptr;

// Runs one of the engine's checks, `pragma`; raises DatabaseError with the
// engine's finding (code SQLITE_CORRUPT) when the file is damaged, or the
// engine's error when the check itself cannot run.
void RequireCheckPasses(sqlite3* db, const char* pragma) {
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(db, pragma, -1, &raw, nullptr);
    const detail::StatementHandle statement(raw);
    detail::Check(db, prepared);
    const int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) detail::ThrowEngineError(db, rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    std::string finding = verdict ? verdict : "";
    if (finding == "ok") return;
    // The check names the database first when it reports on a single one.
    constexpr std::string_view kDatabaseLine = "*** in database main ***\n";
    if (finding.starts_with(kDatabaseLine)) finding.erase(0, kDatabaseLine.size());
    // Only the first problem: a damaged file is refused either way.
    finding = finding.substr(0, finding.find('\n'));
    throw DatabaseError(std::string(sqlite3_errstr(SQLITE_CORRUPT)) + " (" + finding + ")", SQLITE_CORRUPT);
}

std::int64_t QueryNumber(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    const detail::StatementHandle statement(raw);
    detail::Check(db, prepared);
    const int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) detail::ThrowEngineError(db, rc == SQLITE_DONE ? SQLITE_ERROR : rc);
    return sqlite3_column_int64(raw, 0);
}

// SQLite 3.40 makes its whole-file check a partial one, which skips the free
// list and the pages no b-tree uses, when the first entry of the schema's
// table list (in the order of the engine's hash) has no root page: a view or
// a virtual table. Whether that happens is not known from outside.
bool CheckMayBePartial(sqlite3* db) {
    return QueryNumber(db,
                       "SELECT EXISTS (SELECT 1 FROM sqlite_schema"
                       " WHERE type IN ('table', 'view') AND NOT coalesce(rootpage > 0, 0))") != 0;
}

// How many pages of a file of `pages` the engine keeps for itself: the page
// its locks use (never written), and an auto-vacuum file's pointer-map pages
// (where the engine places them: every usable/5 + 1 pages from page 2 on).
// Nothing when the engine cannot tell the bytes it reserves on each page.
std::optional<std::int64_t> EnginesOwnPages(sqlite3* db, std::int64_t pages) {
    const std::int64_t pageSize = QueryNumber(db, "PRAGMA page_size");
    const std::int64_t lockPage = 0x40000000 / pageSize + 1;
    std::int64_t own = lockPage <= pages ? 1 : 0;
    if (QueryNumber(db, "PRAGMA auto_vacuum") == 0) return own;
    int reserved = -1;  // negative: only asks
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved) != SQLITE_OK) return std::nullopt;
    const std::int64_t perMapPage = (pageSize - reserved) / 5 + 1;
    for (std::int64_t map = 2; map <= pages; map += perMapPage) {
        const std::int64_t page = map == lockPage ? map + 1 : map;  // the engine moves it past the lock page
        if (page <= pages) ++own;
    }
    return own;
}

// What the whole-file check does when it is not partial, through the engine:
// the free list walked as the check of the schema's own table walks it (its
// length against the header's count, every entry a page of the file, no page
// twice), and every page of the file in exactly one place: a b-tree (the
// engine's dbstat table, named through the check's empty temp schema so that
// no table of the file can stand in for it), the free list, or the engine's
// own. An engine built without dbstat (one the user put beside the program)
// walks the free list only: a sound file is never refused for want of a count.
void RequireEveryPageAccountedFor(sqlite3* db) {
    RequireCheckPasses(db, "PRAGMA quick_check(sqlite_schema)");
    if (!sqlite3_compileoption_used("ENABLE_DBSTAT_VTAB")) return;
    const std::int64_t pages = QueryNumber(db, "PRAGMA page_count");
    const std::optional<std::int64_t> own = EnginesOwnPages(db, pages);
    if (!own) return;
    const std::int64_t free = QueryNumber(db, "PRAGMA freelist_count");
    const std::int64_t inTrees = QueryNumber(db, "SELECT count(*) FROM temp.dbstat WHERE schema = 'main'");
    if (inTrees + free + *own == pages) return;
    throw DatabaseError(std::string(sqlite3_errstr(SQLITE_CORRUPT)) + " (the file has " + std::to_string(pages) +
                            " pages, but its tables hold " + std::to_string(inTrees) + ", its free list " +
                            std::to_string(free) + " and the engine " + std::to_string(*own) + ")",
                        SQLITE_CORRUPT);
}

// Checks the whole file, in one read transaction so that every part sees the
// same file. Raises as RequireCheckPasses does.
void CheckWholeFile(sqlite3* db, std::atomic<int>& passes) {
    detail::Execute(db, "BEGIN");
    const bool partial = CheckMayBePartial(db);
    if (partial) passes.store(2);  // the pages of the b-trees are read a second time
    // Stops at the first problem: a damaged file is refused either way.
    RequireCheckPasses(db, "PRAGMA quick_check(1)");
    if (partial) RequireEveryPageAccountedFor(db);
    detail::Execute(db, "COMMIT");
}

// The engine asks this between steps of the check's statement: non-zero stops it.
int StopWhenCancelled(void* check) { return static_cast<FileCheck*>(check)->Cancelled() ? 1 : 0; }

// The engine's page cache of a connection, unless built otherwise.
constexpr std::uint64_t kEngineCacheBytes = 2000 * 1024;

int CountReads(detail::VfsOp op, int bytes) {
    if (op == detail::VfsOp::Read && bytesReadHere && bytes > 0)
        bytesReadHere->fetch_add(static_cast<std::uint64_t>(bytes), std::memory_order_relaxed);
    return SQLITE_OK;
}

}  // namespace

const char* FileCheck::CountingVfs(const std::string& baseVfs) {
    const std::string name = "dbaccess-check-reads:" + baseVfs;
    return detail::RegisterInterceptingVfs(name.c_str(), baseVfs.empty() ? nullptr : baseVfs.c_str(), CountReads);
}

FileCheck::FileCheck(detail::EngineHandle handle, std::string path,
                     std::uint64_t fileBytes)
    : db_(std::move(handle)), path_(std::move(path)), fileBytes_(fileBytes) {
    sqlite3_progress_handler(db_.get(), 1000, StopWhenCancelled, this);
}

FileCheck::~FileCheck() = default;

void FileCheck::Run() noexcept {
    bytesReadHere = &bytesRead_;
    try {
        if (!Cancelled()) CheckWholeFile(db_.get(), passes_);
    } catch (...) {
        failure_ = std::current_exception();
    }
    bytesReadHere = nullptr;
    finished_.store(true);
}

void FileCheck::Cancel() noexcept {
    cancelled_.store(true);
    // The handle lives as long as the check; the engine lets another thread interrupt it.
    sqlite3_interrupt(db_.get());
}

double FileCheck::Progress() const noexcept {
    if (fileBytes_ == 0) return 0;
    // The check reads every page for the tree check, then the tables' pages
    // again for the check of their rows (and, where it counts every page, once
    // more), less those still in the cache.
    const std::uint64_t again = fileBytes_ > kEngineCacheBytes ? fileBytes_ - kEngineCacheBytes : 0;
    const auto expected = static_cast<double>(fileBytes_) +
                          static_cast<double>(again) * passes_.load(std::memory_order_relaxed);
    return std::min(1.0, static_cast<double>(bytesRead_.load(std::memory_order_relaxed)) / expected);
}

void FileCheck::RaiseOutcome() const {
    if (Cancelled()) throw DatabaseError(kCheckCancelledMessage, SQLITE_INTERRUPT);
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace dbaccess
