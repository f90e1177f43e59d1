/*
 * Wraps the engine's default VFS in a second one that forwards the engine's calls to it. Opens,
 * reads, writes, truncates, syncs, lock requests and deletions first pass through Intercept, which
 * counts them against the shared state and may return an error in their place or end the process.
 * Arm replaces that state as a whole, registering the VFS first. When deletions are modelled,
 * Delete keeps the bytes of removed files, a successful sync forgets them, and whatever is left is
 * written back just before the process ends.
 */
#include "support/FaultVfs.h"

#include <sqlite3.h>
#include <cstdlib>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {
namespace {

enum class Action { None, Fail, Exit };

// Arm replaces this as a whole, so both counters restart at 0 with each arming. Disarm only clears
// counting, which leaves the counters readable afterwards.
struct State {
    FileOps ops;
    Action action = Action::None;
    Persistence persistence = Persistence::Once;
    std::int64_t n = 0;
    int errorCode = 0;
    std::int64_t counted = 0;
    std::int64_t injected = 0;
    bool counting = false;
};
State state;
// This and the read counter are kept outside State, so arming and disarming do not touch them, and
// are atomic because another thread may be reading.
std::atomic<std::int64_t> slowReadMicroseconds{0};
std::atomic<std::int64_t> readsMade{0};

// The power-cut model of deletions: the files deleted since the file
// system last committed its own journal (at any sync), with their bytes.
struct Deletion {
    std::string name;
    std::string bytes;
};
// Once set, this stays on for the rest of the process.
bool modelDeletions = false;
std::vector<Deletion> unkeptDeletions;

std::string BytesOf(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the file system shows after the power comes back.
void BringBackUnkeptDeletions() {
    // Goes in order of deletion: if a name was deleted twice, the later bytes overwrite the
    // earlier ones.
    for (const Deletion& deletion : unkeptDeletions) {
        std::ofstream out(deletion.name, std::ios::binary | std::ios::trunc);
        out.write(deletion.bytes.data(), static_cast<std::streamsize>(deletion.bytes.size()));
    }
    unkeptDeletions.clear();
}

// Null until Register finds it; the forwarding functions below rely on it being set.
sqlite3_vfs* base = nullptr;  // the engine's default VFS, which does the real work
sqlite3_vfs faultVfs;

// Counts `op` and decides its fate: SQLITE_OK to carry it out, or the error
// to return instead. Ends the process where asked to.
int Intercept(FileOp op, int usualError) {
    // Operations outside the armed set do not advance the count, so n refers to the chosen kinds
    // only.
    if (!state.counting || !state.ops.Has(op)) return SQLITE_OK;
    const std::int64_t index = ++state.counted;
    // With n = 3, Once hits operation 3 alone, while FromThenOn hits 3, 4, 5 and so on. Count
    // passes n = 0 with Once, which never matches because the first index is 1.
    const bool hit = index == state.n || (state.persistence == Persistence::FromThenOn && index > state.n);
    if (!hit) return SQLITE_OK;
    if (state.action == Action::Exit) {
        // Must come before _Exit, which runs no destructors. Each restored file has been closed by
        // then, as its stream goes out of scope within the loop.
        BringBackUnkeptDeletions();
        std::_Exit(FaultVfs::kCrashExitCode);
    }
    if (state.action != Action::Fail) return SQLITE_OK;
    ++state.injected;
    return state.errorCode != 0 ? state.errorCode : usualError;
}

// The file object: ours, followed in the same block by the default VFS's.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
FaultFile* AsFault(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return AsFault(file)->Real(); }

int Close(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    // Counted ahead of Intercept, so reads that are made to fail are included.
    readsMade.fetch_add(1, std::memory_order_relaxed);
    if (const std::int64_t delay = slowReadMicroseconds.load())
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    // SQLITE_OK is 0, so the branch is taken only for an injected error. The wrapped file is then
    // not called at all, and the same holds for the other intercepted methods.
    if (const int rc = Intercept(FileOp::Read, SQLITE_IOERR_READ)) return rc;
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    if (const int rc = Intercept(FileOp::Write, SQLITE_IOERR_WRITE)) return rc;
    return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (const int rc = Intercept(FileOp::Truncate, SQLITE_IOERR_TRUNCATE)) return rc;
    return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
    // An injected failure returns before the real sync, so the unkept deletions stay on the list.
    if (const int rc = Intercept(FileOp::Sync, SQLITE_IOERR_FSYNC)) return rc;
    const int rc = Real(file)->pMethods->xSync(Real(file), flags);
    // Syncing a file commits the file system's journal, and every deletion in it.
    if (rc == SQLITE_OK) unkeptDeletions.clear();
    return rc;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) { return Real(file)->pMethods->xFileSize(Real(file), size); }

// Only this request is counted as Lock. Unlock, CheckReservedLock and the shared-memory locks of
// ShmLock pass uncounted.
int Lock(sqlite3_file* file, int level) {
    if (const int rc = Intercept(FileOp::Lock, SQLITE_IOERR_LOCK)) return rc;
    return Real(file)->pMethods->xLock(Real(file), level);
}

std::function<void()> afterUnlock;

int Unlock(sqlite3_file* file, int level) {
    const int rc = Real(file)->pMethods->xUnlock(Real(file), level);
    // The exchange empties afterUnlock before the action runs, so an action that itself unlocks a
    // file through this VFS does not start itself again, and it may set a new one.
    if (level == SQLITE_LOCK_NONE && afterUnlock) std::exchange(afterUnlock, nullptr)();
    return rc;
}

int CheckReservedLock(sqlite3_file* file, int* out) {
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}

int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }

int DeviceCharacteristics(sqlite3_file* file) { return Real(file)->pMethods->xDeviceCharacteristics(Real(file)); }

int ShmMap(sqlite3_file* file, int page, int pageSize, int extend, void volatile** out) {
    return Real(file)->pMethods->xShmMap(Real(file), page, pageSize, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }

int ShmUnmap(sqlite3_file* file, int deleteFlag) { return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag); }

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// The same methods under each structure version, so that the engine calls
// only those the wrapped file provides.
constexpr sqlite3_io_methods MethodsOfVersion(int version) {
    // The order is that of sqlite3_io_methods: version 1 ends with DeviceCharacteristics, version
    // 2 adds the Shm methods, version 3 adds Fetch and Unfetch.
    return {version, Close,    Read,       Write,       Truncate,   Sync,    FileSize,
            Lock,    Unlock,   CheckReservedLock,       FileControl, SectorSize, DeviceCharacteristics,
            ShmMap,  ShmLock,  ShmBarrier, ShmUnmap,    Fetch,      Unfetch};
}
const sqlite3_io_methods kMethods[] = {MethodsOfVersion(1), MethodsOfVersion(2), MethodsOfVersion(3)};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    file->pMethods = nullptr;  // the engine calls no method of a file that failed to open
    if (const int rc = Intercept(FileOp::Open, SQLITE_CANTOPEN)) return rc;
    sqlite3_file* real = AsFault(file)->Real();
    const int rc = base->xOpen(base, name, real, flags, outFlags);
    // Tests the methods and not rc: the engine closes a file whose methods are set even if its
    // open failed, and that close has to reach the wrapped file.
    if (real->pMethods == nullptr) return rc;
    // Clamped to 1..3 to index kMethods: a wrapped file of version 4 would get the version 3 table
    // at index 2.
    const int version = real->pMethods->iVersion < 1 ? 1 : real->pMethods->iVersion > 3 ? 3 : real->pMethods->iVersion;
    file->pMethods = &kMethods[version - 1];
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    if (const int rc = Intercept(FileOp::Delete, SQLITE_IOERR_DELETE)) return rc;
    if (!modelDeletions) return base->xDelete(base, name, syncDir);
    // The bytes have to be read before the deletion; afterwards they are gone.
    Deletion deletion{name, BytesOf(name)};
    const int rc = base->xDelete(base, name, syncDir);
    if (rc != SQLITE_OK) return rc;
    // A deletion with a folder sync makes itself and all earlier ones last, so the whole list
    // goes.
    if (syncDir)
        unkeptDeletions.clear();
    else
        unkeptDeletions.push_back(std::move(deletion));
    return rc;
}

// These forwarders pass base, not the VFS they were called with, because the default VFS's methods
// expect their own structure.
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return base->xAccess(base, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return base->xFullPathname(base, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return base->xDlOpen(base, name); }
void DlError(sqlite3_vfs*, int size, char* out) { base->xDlError(base, size, out); }
void (*DlSym(sqlite3_vfs*, void* library, const char* symbol))(void) { return base->xDlSym(base, library, symbol); }
void DlClose(sqlite3_vfs*, void* library) { base->xDlClose(base, library); }
int Randomness(sqlite3_vfs*, int size, char* out) { return base->xRandomness(base, size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return base->xSleep(base, microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return base->xCurrentTime(base, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return base->xGetLastError(base, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return base->xCurrentTimeInt64(base, out); }

void Arm(FileOps ops, Action action, std::int64_t n, Persistence persistence, int errorCode) {
    FaultVfs::Register();
    // The values follow the order of State's fields; the two zeros are counted and injected.
    state = State{ops, action, persistence, n, errorCode, 0, 0, true};
}

}  // namespace

void FaultVfs::Register() {
    if (base) return;
    base = sqlite3_vfs_find(nullptr);
    // Version 2 is the first with xCurrentTimeInt64, which is forwarded without a check.
    if (!base || base->iVersion < 2) throw std::runtime_error("the engine has no usable default VFS");
    faultVfs = sqlite3_vfs{};
    faultVfs.iVersion = 2;
    // Room for our file object and, right behind it, the default VFS's own, where FaultFile::Real
    // looks for it.
    faultVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + base->szOsFile;
    faultVfs.mxPathname = base->mxPathname;
    faultVfs.zName = kName;
    faultVfs.xOpen = Open;
    faultVfs.xDelete = Delete;
    faultVfs.xAccess = Access;
    faultVfs.xFullPathname = FullPathname;
    faultVfs.xDlOpen = DlOpen;
    faultVfs.xDlError = DlError;
    faultVfs.xDlSym = DlSym;
    faultVfs.xDlClose = DlClose;
    faultVfs.xRandomness = Randomness;
    faultVfs.xSleep = Sleep;
    faultVfs.xCurrentTime = CurrentTime;
    faultVfs.xGetLastError = GetLastError;
    faultVfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The 0 keeps the default VFS the default, so only connections that name this one go through
    // it.
    if (sqlite3_vfs_register(&faultVfs, 0) != SQLITE_OK) throw std::runtime_error("cannot register the fault VFS");
}

void FaultVfs::FailAt(FileOps ops, std::int64_t n, Persistence persistence, int errorCode) {
    Arm(ops, Action::Fail, n, persistence, errorCode);
}

void FaultVfs::ExitAt(FileOps ops, std::int64_t n) { Arm(ops, Action::Exit, n, Persistence::Once, 0); }

void FaultVfs::KeepDeletionsOnlyOnceSynced() {
    Register();
    modelDeletions = true;
    // Matters when called again: deletions recorded until now count as lasting.
    unkeptDeletions.clear();
}

void FaultVfs::CutPower() {
    // Without KeepDeletionsOnlyOnceSynced the list is empty, and this merely ends the process.
    BringBackUnkeptDeletions();
    std::_Exit(kPowerCutExitCode);
}

void FaultVfs::Count(FileOps ops) { Arm(ops, Action::None, 0, Persistence::Once, 0); }

// Slow reads, the deletion model and a pending unlock action stay in force.
void FaultVfs::Disarm() { state.counting = false; }

void FaultVfs::AfterNextUnlock(std::function<void()> action) {
    Register();
    // Replaces an action still waiting; an empty function cancels it.
    afterUnlock = std::move(action);
}

void FaultVfs::SlowReads(std::chrono::microseconds delay) {
    Register();
    slowReadMicroseconds.store(delay.count());
}

std::int64_t FaultVfs::Counted() { return state.counted; }

std::int64_t FaultVfs::ReadsMade() { return readsMade.load(std::memory_order_relaxed); }

std::int64_t FaultVfs::Injected() { return state.injected; }

}  // namespace testsupport
