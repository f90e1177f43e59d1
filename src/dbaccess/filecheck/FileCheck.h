#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "dbaccess/engine/EngineHandle.h"

namespace dbaccess {

// The engine's quick check of a whole database file, which a connection runs
// before it first writes to the file, and again once something else has
// changed it: a damaged file is refused rather than made worse. It reads the
// whole file, about five seconds per gigabyte, on a connection of its own
// while the writing connection holds the file's write lock, so nothing can
// change the file between the check and the write.
//
// Run() does the work on whichever thread calls it; Progress() and Cancel()
// may be called from any other thread meanwhile.
class FileCheck {
public:
    // A check of the file `path` (as the connection names it, `fileBytes`
    // long) over `handle`, a connection of its own on that file. Opened
    // through CountingVfs, the check can tell its progress.
    FileCheck(detail::EngineHandle handle, std::string path, std::uint64_t fileBytes);
    ~FileCheck();
    FileCheck(const FileCheck&) = delete;
    FileCheck& operator=(const FileCheck&) = delete;

    // The name of a file-system layer that passes everything to `baseVfs`
    // (empty: the engine's default) and counts what a running check reads.
    // Raises DatabaseError when `baseVfs` does not exist.
    static const char* CountingVfs(const std::string& baseVfs);

    // The database file checked, as the connection names it.
    const std::string& Path() const { return path_; }
    // Its size in bytes when the check began.
    std::uint64_t FileBytes() const { return fileBytes_; }

    // Runs the check to its end and keeps the outcome. Once.
    void Run() noexcept;
    // Stops the check as soon as the engine can; a check asked to stop counts
    // as cancelled even if it ran to its end, and nothing is written. Any thread.
    void Cancel() noexcept;
    bool Cancelled() const noexcept { return cancelled_.load(); }
    // True once Run has returned. Any thread.
    bool Finished() const noexcept { return finished_.load(); }
    // The share of the check done so far, from 0 to 1, by the bytes it has
    // read of those it reads in all (a file that is mostly indexes, whose
    // pages are read once, ends early). Any thread.
    double Progress() const noexcept;
    // After Run: raises the damage found (SQLITE_CORRUPT, with the engine's
    // finding), the engine's error, or the cancellation (SQLITE_INTERRUPT);
    // returns when the file is intact.
    void RaiseOutcome() const;

private:
    detail::EngineHandle db_;
    std::string path_;
    std::uint64_t fileBytes_ = 0;
    std::atomic<std::uint64_t> bytesRead_{0};
    std::atomic<int> passes_{1};  // how often the check reads the file's b-trees
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::exception_ptr failure_;
};

// Runs a check to its end, keeping the calling thread free for whatever it
// must go on doing meanwhile (a window keeps painting and answering, shows
// how far the check is and lets the user cancel it). Without a runner the
// connection runs the check on its own thread.
class FileCheckRunner {
public:
    virtual ~FileCheckRunner() = default;
    // Returns only once check.Run() has returned. Must not raise.
    virtual void RunToEnd(FileCheck& check) noexcept = 0;
};

// The message of a check that the user cancelled.
inline constexpr const char* kCheckCancelledMessage =
    "The check of the database file was cancelled; nothing was written to it";

}  // namespace dbaccess
