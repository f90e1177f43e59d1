#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

// File operations the fault-injecting VFS can count and fail.
enum class FileOp : unsigned {
    Open = 1u << 0,
    Read = 1u << 1,
    Write = 1u << 2,
    Sync = 1u << 3,
    Truncate = 1u << 4,
    Lock = 1u << 5,
    Delete = 1u << 6,
};

// A set of FileOps, combined with |.
class FileOps {
public:
    constexpr FileOps() = default;
    constexpr FileOps(FileOp op) : bits_(static_cast<unsigned>(op)) {}
    constexpr FileOps operator|(FileOps other) const { return FileOps(bits_ | other.bits_); }
    constexpr bool Has(FileOp op) const { return (bits_ & static_cast<unsigned>(op)) != 0; }
    static constexpr FileOps All() { return FileOps((1u << 7) - 1); }

private:
    constexpr explicit FileOps(unsigned bits) : bits_(bits) {}
    unsigned bits_ = 0;
};
constexpr FileOps operator|(FileOp a, FileOp b) { return FileOps(a) | FileOps(b); }

// Whether an injected fault hits only the Nth operation or every one from the Nth on.
enum class Persistence { Once, FromThenOn };

// A VFS registered under kName (never as the default) that passes every call
// to the engine's default VFS, except that it can fail the Nth counted file
// operation, or end the process at it. Connections that should see the faults
// open through it (TZConnection::SetVfs); others stay untouched.
// The state is process-wide; a forked child inherits a copy. Single-threaded
// use, but for SlowReads.
class FaultVfs {
public:
    static constexpr const char* kName = "faultvfs";
    // Exit status of a process the VFS ended.
    static constexpr int kCrashExitCode = 86;
    // Exit status of a process whose power CutPower cut.
    static constexpr int kPowerCutExitCode = 87;

    // Registers the VFS with the engine (once; later calls do nothing).
    static void Register();

    // From now on counts the operations in `ops` made through the VFS and
    // fails the Nth (1-based), or every one from the Nth on, with
    // `errorCode`; 0 picks the usual I/O error code of each operation (a
    // failed open gives "unable to open database file").
    static void FailAt(FileOps ops, std::int64_t n, Persistence persistence, int errorCode = 0);
    // From now on counts the operations in `ops` and ends the process with
    // std::_Exit(kCrashExitCode) just before the Nth is carried out.
    static void ExitAt(FileOps ops, std::int64_t n);
    // From now on the process's end at ExitAt's operation, or at CutPower, is
    // a power cut on a journalling file system: a deletion lasts only once
    // the folder (the engine's deletion with a folder sync) or any file has
    // been synced since; the files deleted after that come back, with the
    // bytes they had.
    static void KeepDeletionsOnlyOnceSynced();
    // Cuts the power now, as above, and ends the process with kPowerCutExitCode.
    [[noreturn]] static void CutPower();
    // Only counts the operations in `ops` (to learn how many a command makes).
    static void Count(FileOps ops);
    // Stops counting and failing.
    static void Disarm();
    // Runs `action` once, right after a connection through the VFS next
    // releases its last lock on a file (the moment another program can
    // first write to it after a commit).
    static void AfterNextUnlock(std::function<void()> action);
    // Makes every read through the VFS take at least `delay` longer (zero:
    // no longer), whatever else is armed: a large file in a small one. Unlike
    // the rest, safe while another thread reads.
    static void SlowReads(std::chrono::microseconds delay);

    // Reads made through the VFS since the process began, whatever is
    // armed; safe while another thread reads.
    static std::int64_t ReadsMade();

    // Operations counted since the last arming call, and faults injected.
    static std::int64_t Counted();
    static std::int64_t Injected();
};

}  // namespace testsupport
