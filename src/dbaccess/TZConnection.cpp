#include "dbaccess/TZConnection.h"

#include <algorithm>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "dbaccess/DatabaseError.h"
#include "dbaccess/DatabasePath.h"
#include "dbaccess/TZQuery.h"
#include "engine/Engine.h"

namespace dbaccess {

namespace {

// Runs `action` when it goes out of scope, however the scope is left.
template <typename Action>
class AtScopeExit {
public:
    explicit AtScopeExit(Action action) : action_(std::move(action)) {}
    ~AtScopeExit() { action_(); }
    AtScopeExit(const AtScopeExit&) = delete;
    AtScopeExit& operator=(const AtScopeExit&) = delete;

private:
    Action action_;
};

}  // namespace

TZConnection::TZConnection() = default;

TZConnection::~TZConnection() {
    Disconnect();
    queries_.ForEach([](TZQuery* query) { query->ConnectionDestroyed(); });
}

void TZConnection::SetDatabase(std::string path) {
    if (path != database_) intactStamp_.reset();
    database_ = std::move(path);
}

void TZConnection::SetBusyTimeoutMs(int ms) {
    busyTimeoutMs_ = std::max(ms, 0);
    if (db_) sqlite3_busy_timeout(db_.get(), busyTimeoutMs_);
}

void TZConnection::Connect() {
    if (db_) return;
    // Where paths have no drive letters, the engine would take "E:\dir\file"
    // as a plain file name and create it in the working directory.
    if (kNativePathStyle == PathStyle::Posix && HasDriveLetter(database_))
        throw DatabaseError("unable to open database file \"" + database_ +
                                "\": drive letters are not valid paths on this system",
                            SQLITE_CANTOPEN);

    detail::EngineHandle handle = OpenEngineHandle(SQLITE_OPEN_CREATE);
    // Nothing is read yet: like the engine, the connection learns that a file
    // is not a database, or is locked by another program, at its first statement.
    db_.reset(handle.release());
    inTransaction_ = false;
}

detail::EngineHandle TZConnection::OpenEngineHandle(int extraFlags) const {
    detail::RequireEngine();
    // The engine may be built to read names that begin with "file:" as URIs
    // (which can choose an in-memory database or other options); "./" in front
    // keeps such a name a plain file name.
    const std::string fileName = database_.starts_with("file:") ? "./" + database_ : database_;
    RequireRegularFileOrNothing(fileName);
    sqlite3* raw = nullptr;
    // The connection is used from one thread only, so the engine need not
    // lock its mutex around every call.
    const int rc = sqlite3_open_v2(fileName.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | extraFlags,
                                   vfs_.empty() ? nullptr : vfs_.c_str());
    detail::EngineHandle handle(raw);  // closed on every failure below
    if (rc != SQLITE_OK) throw detail::EngineError(raw, rc, database_);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busyTimeoutMs_);
    // The file may come from anywhere. Its schema's triggers and views may
    // not call functions with side effects, nothing may write to the engine's
    // own records, and the file is read through plain reads: a damaged file
    // then fails with an error rather than a fault of memory mapping.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_int64 noMapping = 0;
    sqlite3_file_control(raw, "main", SQLITE_FCNTL_MMAP_SIZE, &noMapping);
    return handle;
}

void TZConnection::RequireRegularFileOrNothing(const std::string& fileName) const {
#ifndef _WIN32
    // The engine opens whatever the path names. A FIFO opens, and its first
    // read then waits forever for a writer; a device would be read as a
    // database. Only a regular file (or none, to be created) is a database.
    struct stat status {};
    if (stat(fileName.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw DatabaseError("unable to open database file \"" + database_ + "\": " +
                                (S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file"),
                            SQLITE_CANTOPEN);
#else
    (void)fileName;
#endif
}

void TZConnection::Disconnect() noexcept {
    if (!db_) return;
    // Queries finalize their statements here, so the engine handle closes
    // without "unable to close due to unfinalized statements".
    queries_.ForEach([](TZQuery* query) { query->ConnectionClosing(); });
    // Closing may fold a write-ahead log back into the file: still this
    // connection's own change, if nobody else's came before. A file without
    // a log does not change on closing.
    const bool untouched = intactStamp_ && intactStamp_->log.exists && FileStamp::Of(database_) == intactStamp_;
    db_.reset();
    inTransaction_ = false;
    if (untouched) StampOwnChange();
}

void TZConnection::StartTransaction() {
    if (!db_) throw DatabaseError(kNotConnectedMessage);
    if (inTransaction_) throw DatabaseError("A transaction is already open");
    detail::Execute(db_.get(), "BEGIN");
    inTransaction_ = true;
    checkedInTransaction_ = false;
}

void TZConnection::CheckBeforeWriting() {
    if (!db_) throw DatabaseError(kNotConnectedMessage);
    if (inTransaction_ && checkedInTransaction_) return;
    if (!intactStamp_ || FileStamp::Of(database_) != intactStamp_) {
        // On a connection of its own: a read in this connection's transaction
        // would make its first write fail at once, instead of waiting, while
        // another program holds the write lock.
        detail::RequireIntactFile(OpenEngineHandle(0).get());
        intactStamp_ = FileStamp::Of(database_);
    }
    checkedInTransaction_ = inTransaction_;
}

void TZConnection::WrittenByThisConnection() noexcept { StampOwnChange(); }

void TZConnection::StampOwnChange() noexcept { intactStamp_ = FileStamp::Of(database_); }

void TZConnection::RequireExplicitTransaction() const {
    if (!db_) throw DatabaseError(kNotConnectedMessage);
    if (!inTransaction_) throw DatabaseError(kAutoCommitMessage);
}

void TZConnection::Commit() {
    RequireExplicitTransaction();
    inTransaction_ = false;
    sqlite3* db = db_.get();
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        if (checkedInTransaction_) StampOwnChange();
        return;
    }
    // A failed COMMIT (busy, say) leaves the engine's transaction open. The
    // explicit transaction is over either way, so end the engine's too, or the
    // next statement would run inside a transaction nobody commits. After the
    // commit's error is taken, and even when there is no memory to take it.
    const AtScopeExit endEngineTransaction([this, db] {
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        CloseIfEngineStillInTransaction();
    });
    throw detail::EngineError(db, rc);
}

void TZConnection::Rollback() {
    RequireExplicitTransaction();
    inTransaction_ = false;
    sqlite3* db = db_.get();
    // Some errors (I/O, disk full, out of memory) end the engine's transaction
    // on their own; there is then nothing left to undo.
    if (sqlite3_get_autocommit(db)) return;
    const int rc = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        if (checkedInTransaction_) StampOwnChange();  // the file as it was, as this connection put it back
        return;
    }
    // After the roll-back's error is taken, and even when there is no memory to take it.
    const AtScopeExit closeIfStillInTransaction([this] { CloseIfEngineStillInTransaction(); });
    throw detail::EngineError(db, rc);
}

void TZConnection::CloseIfEngineStillInTransaction() noexcept {
    // A ROLLBACK can fail before it starts (out of memory while preparing it).
    // The engine would then keep the uncommitted rows visible to this
    // connection, and its write lock, while this layer reports auto-commit
    // mode. Closing the handle rolls the transaction back and releases the lock.
    if (db_ && !sqlite3_get_autocommit(db_.get())) Disconnect();
}

void TZConnection::Attach(TZQuery* query) {
    if (!queries_.Any([query](TZQuery* attached) { return attached == query; })) queries_.Add(query);
}

void TZConnection::Detach(TZQuery* query) noexcept {
    queries_.RemoveIf([query](TZQuery* attached) { return attached == query; });
}

}  // namespace dbaccess
