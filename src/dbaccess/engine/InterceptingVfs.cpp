/*
 * Puts a layer between the engine and a base VFS that can refuse or count file operations.
 * Registration fills in an engine structure whose pAppData leads back to the base and the
 * interceptor; Open then gives each file a header holding the same link, with the base's own file
 * object right behind it. From there a method finds its owner through the header, asks the
 * interceptor where the operation is one of VfsOp, and forwards to the base's object. Results of
 * the base come back unchanged.
 */
#include "engine/InterceptingVfs.h"

#include <list>
#include <string>

#include "dbaccess/DatabaseError.h"

namespace dbaccess::detail {

namespace {

// One registered VFS; the engine's structure points back at it (pAppData).
struct Registered {
    // The engine links this structure into its own list by address, so a Registered must not move
    // or go away once registered.
    sqlite3_vfs vfs{};
    sqlite3_vfs* base = nullptr;
    VfsInterceptor interceptor = nullptr;
    std::string name;
};

Registered& Of(sqlite3_vfs* vfs) { return *static_cast<Registered*>(vfs->pAppData); }

// The file object: ours, followed in the same block by the base VFS's.
struct File {
    // Must stay the first member: the engine hands over a sqlite3_file pointer, and AsFile casts
    // it straight to File.
    sqlite3_file base;
    Registered* owner;
    // One File past `this`, where the base's object begins; the memory exists because szOsFile
    // asks for both sizes.
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
File& AsFile(sqlite3_file* file) { return *reinterpret_cast<File*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return AsFile(file).Real(); }
int Ask(sqlite3_file* file, VfsOp op, int bytes) { return AsFile(file).owner->interceptor(op, bytes); }

// Only the base's object holds anything to release; the block itself belongs to the engine.
int Close(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    // The interceptor hears the amount requested, not the amount obtained: a read of 4096 bytes
    // that runs past the end of the file still counts as 4096.
    if (const int rc = Ask(file, VfsOp::Read, amount)) return rc;
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    if (const int rc = Ask(file, VfsOp::Write, amount)) return rc;
    return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (const int rc = Ask(file, VfsOp::Truncate, 0)) return rc;
    return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
    if (const int rc = Ask(file, VfsOp::Sync, 0)) return rc;
    return Real(file)->pMethods->xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) { return Real(file)->pMethods->xFileSize(Real(file), size); }

int Lock(sqlite3_file* file, int level) {
    if (const int rc = Ask(file, VfsOp::Lock, 0)) return rc;
    return Real(file)->pMethods->xLock(Real(file), level);
}

// Not asked about, so an interceptor that refuses Lock cannot keep a lock from being released or
// lowered.
int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }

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

// Pages served from a memory map come through here without a VfsOp::Read, so an interceptor that
// counts reads does not see them.
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// The same methods under each structure version, so that the engine calls
// only those the wrapped file provides.
constexpr sqlite3_io_methods MethodsOfVersion(int version) {
    return {version, Close,    Read,       Write,       Truncate,   Sync,    FileSize,
            Lock,    Unlock,   CheckReservedLock,       FileControl, SectorSize, DeviceCharacteristics,
            ShmMap,  ShmLock,  ShmBarrier, ShmUnmap,    Fetch,      Unfetch};
}
// Index is version minus one. Version 1 ends at DeviceCharacteristics, 2 adds the shared-memory
// methods and 3 adds Fetch and Unfetch; the engine leaves alone what lies beyond the version
// stated.
const sqlite3_io_methods kMethods[] = {MethodsOfVersion(1), MethodsOfVersion(2), MethodsOfVersion(3)};

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    file->pMethods = nullptr;  // the engine calls no method of a file that failed to open
    Registered& self = Of(vfs);
    // A refusal here returns before the base has opened anything, with pMethods still null, so
    // there is nothing to close.
    if (const int rc = self.interceptor(VfsOp::Open, 0)) return rc;
    AsFile(file).owner = &self;
    sqlite3_file* real = AsFile(file).Real();
    const int rc = self.base->xOpen(self.base, name, real, flags, outFlags);
    // Tests the base's methods rather than rc: a base may fail and still set them, and the engine
    // then calls xClose, which has to reach the base's object.
    if (real->pMethods == nullptr) return rc;
    // Clamped to the table's range: 0 becomes 1, and a base at version 4 is presented as 3.
    const int version = real->pMethods->iVersion < 1 ? 1 : real->pMethods->iVersion > 3 ? 3 : real->pMethods->iVersion;
    file->pMethods = &kMethods[version - 1];
    return rc;
}

int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    Registered& self = Of(vfs);
    if (const int rc = self.interceptor(VfsOp::Delete, 0)) return rc;
    return self.base->xDelete(self.base, name, syncDir);
}

// The calls below concern no open file and are not asked about; each is given the base's own
// structure, since the base expects its own pAppData there.
sqlite3_vfs* BaseOf(sqlite3_vfs* vfs) { return Of(vfs).base; }
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return BaseOf(vfs)->xAccess(BaseOf(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return BaseOf(vfs)->xFullPathname(BaseOf(vfs), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return BaseOf(vfs)->xDlOpen(BaseOf(vfs), name); }
void DlError(sqlite3_vfs* vfs, int size, char* out) { BaseOf(vfs)->xDlError(BaseOf(vfs), size, out); }
void (*DlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
    return BaseOf(vfs)->xDlSym(BaseOf(vfs), library, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* library) { BaseOf(vfs)->xDlClose(BaseOf(vfs), library); }
int Randomness(sqlite3_vfs* vfs, int size, char* out) { return BaseOf(vfs)->xRandomness(BaseOf(vfs), size, out); }
int Sleep(sqlite3_vfs* vfs, int microseconds) { return BaseOf(vfs)->xSleep(BaseOf(vfs), microseconds); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return BaseOf(vfs)->xCurrentTime(BaseOf(vfs), out); }
int GetLastError(sqlite3_vfs* vfs, int size, char* out) { return BaseOf(vfs)->xGetLastError(BaseOf(vfs), size, out); }
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return BaseOf(vfs)->xCurrentTimeInt64(BaseOf(vfs), out);
}

}  // namespace

const char* RegisterInterceptingVfs(const char* name, const char* baseName, VfsInterceptor interceptor) {
    // A name already taken wins: its VFS is returned as it is, and the `baseName` and
    // `interceptor` of this call are ignored.
    if (sqlite3_vfs* registered = sqlite3_vfs_find(name)) return registered->zName;
    sqlite3_vfs* base = sqlite3_vfs_find(baseName);
    // Version 2 is the first with xCurrentTimeInt64, which CurrentTimeInt64 forwards to without a
    // check.
    if (!base || base->iVersion < 2)
        throw DatabaseError(std::string("no usable file-system layer \"") + (baseName ? baseName : "default") + "\"",
                            SQLITE_ERROR);
    // The engine keeps a registered VFS for the rest of the run.
    static std::list<Registered> all;
    // A list keeps its elements in place as it grows, so the addresses given to the engine below
    // stay valid.
    Registered& self = all.emplace_back();
    self.base = base;
    self.interceptor = interceptor;
    self.name = name;
    sqlite3_vfs& vfs = self.vfs;
    // Version 2 also keeps the engine from looking for the system-call methods of version 3, which
    // are not filled in.
    vfs.iVersion = 2;
    // Room for both objects in one block: with a File of 16 bytes and a base that needs 120, the
    // engine allocates 136.
    vfs.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
    vfs.mxPathname = base->mxPathname;
    // Points into the entry's own copy of the name, so the caller's string may be temporary.
    vfs.zName = self.name.c_str();
    vfs.pAppData = &self;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = DlOpen;
    vfs.xDlError = DlError;
    vfs.xDlSym = DlSym;
    vfs.xDlClose = DlClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = GetLastError;
    vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    if (const int rc = sqlite3_vfs_register(&vfs, 0); rc != SQLITE_OK) {
        // The engine did not take the structure, so the entry just added can be destroyed; a later
        // call with this name starts afresh.
        all.pop_back();
        throw DatabaseError(std::string("cannot register the file-system layer \"") + name + "\"", rc);
    }
    return vfs.zName;
}

}  // namespace dbaccess::detail
