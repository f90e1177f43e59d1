#include "dbaccess/FileCheck.h"

#include <algorithm>
#include <string_view>

#include "dbaccess/DatabaseError.h"
#include "dbaccess/TZConnection.h"
#include "engine/Engine.h"
#include "engine/InterceptingVfs.h"

namespace dbaccess {

namespace {

// Where the running check counts the bytes its connection reads: the check's
// reads all happen on the thread that runs it.
thread_local std::atomic<std::uint64_t>* bytesReadHere = nullptr;

// Runs the engine's quick check over the whole file. Raises DatabaseError
// with the engine's finding (code SQLITE_CORRUPT) when the file is damaged,
// or the engine's error when the check itself cannot run.
void RequireIntactFile(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    // Stops at the first problem: a damaged file is refused either way.
    const int prepared = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &raw, nullptr);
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
    throw DatabaseError(std::string(sqlite3_errstr(SQLITE_CORRUPT)) + " (" + finding + ")", SQLITE_CORRUPT);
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
        if (!Cancelled()) RequireIntactFile(db_.get());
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
    // again for the check of their rows, less those still in the cache.
    const std::uint64_t again = fileBytes_ > kEngineCacheBytes ? fileBytes_ - kEngineCacheBytes : 0;
    return std::min(1.0, static_cast<double>(bytesRead_.load(std::memory_order_relaxed)) /
                             static_cast<double>(fileBytes_ + again));
}

void FileCheck::RaiseOutcome() const {
    if (Cancelled()) throw DatabaseError(kCheckCancelledMessage, SQLITE_INTERRUPT);
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace dbaccess
