#include "dbaccess/TZConnection.h"

#include <algorithm>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "dbaccess/DatabaseError.h"
#include "dbaccess/DatabasePath.h"
#include "dbaccess/FileCheck.h"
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

void TZConnection::SetBusyTimeoutMs(int ms) { busyTimeoutMs_ = std::max(ms, 0); }

int TZConnection::OnBusy(void* connection, int attempt) noexcept {
    auto& self = *static_cast<TZConnection*>(connection);
    if (!self.waitForLocks_) return 0;
    const auto now = LockWaitSchedule::Clock::now();
    const std::optional<int> next = self.lockWait_.NextTryMs(attempt, self.busyTimeoutMs_, now);
    if (!next) return 0;
    if (!self.lockWaiter_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(*next));
        return 1;
    }
    return self.lockWaiter_->WaitForLock({self.database_, self.lockWait_.WaitedMs(now), self.busyTimeoutMs_, *next})
               ? 1
               : 0;
}

void TZConnection::Connect() {
    if (db_) return;
    // Where paths have no drive letters, the engine would take "E:\dir\file"
    // as a plain file name and create it in the working directory.
    if (kNativePathStyle == PathStyle::Posix && HasDriveLetter(database_))
        throw DatabaseError("unable to open database file \"" + database_ +
                                "\": drive letters are not valid paths on this system",
                            SQLITE_CANTOPEN);

    detail::EngineHandle handle = OpenEngineHandle(SQLITE_OPEN_CREATE, vfs_);
    // The engine's own busy timeout would hold the thread for the whole wait.
    sqlite3_busy_handler(handle.get(), &TZConnection::OnBusy, this);
    // Nothing is read yet: like the engine, the connection learns that a file
    // is not a database, or is locked by another program, at its first statement.
    db_.reset(handle.release());
    inTransaction_ = false;
    engineTransaction_ = false;
    intactOthersCommits_.reset();
}

detail::EngineHandle TZConnection::OpenEngineHandle(int extraFlags, const std::string& vfs) const {
    detail::RequireEngine();
    // The engine may be built to read names that begin with "file:" as URIs
    // (which can choose an in-memory database or other options); "./" in front
    // keeps such a name a plain file name.
    const std::string fileName = database_.starts_with("file:") ? "./" + database_ : database_;
    RequireRegularFileOrNothing(fileName);
    sqlite3* raw = nullptr;
    // The connection is used from one thread at a time, so the engine need
    // not lock its mutex around every call.
    const int rc = sqlite3_open_v2(fileName.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | extraFlags,
                                   vfs.empty() ? nullptr : vfs.c_str());
    detail::EngineHandle handle(raw);  // closed on every failure below
    if (rc != SQLITE_OK) throw detail::EngineError(raw, rc, database_);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busyTimeoutMs_);
    // The file may come from anywhere. Nothing may write to the engine's own
    // records (defensive mode), and the file is read through plain reads: a
    // damaged file then fails with an error rather than a fault of memory
    // mapping. Its triggers and views may use what the engine offers them
    // (full-text tables keep their index up to date that way): this program
    // registers no functions, and of the engine's own, those that reach
    // outside the file (loading an extension, setting a tokenizer by its
    // address) are off or never callable from a schema.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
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
    // What this connection knows of others' commits ends with it: the file
    // must still look as it was last known intact, with nobody's commit since
    // (where this connection knows), and no transaction left for the closing
    // to roll back.
    if (intactStamp_ && (!sqlite3_get_autocommit(db_.get()) ||
                         (intactOthersCommits_ && OthersCommits() != intactOthersCommits_)))
        ForgetIntactFile();
    if (intactStamp_) {
        try {
            if (FileStamp::Of(database_) != intactStamp_) ForgetIntactFile();
        } catch (...) {
            ForgetIntactFile();
        }
    }
    dataVersion_.reset();
    db_.reset();
    inTransaction_ = false;
    engineTransaction_ = false;
    intactOthersCommits_.reset();
    // Closing may fold a write-ahead log back into the file: still this
    // program's own change. (A file without a log does not change on closing.)
    if (intactStamp_ && intactStamp_->log.exists) {
        try {
            intactStamp_ = FileStamp::Of(database_);
        } catch (...) {
            ForgetIntactFile();
        }
    }
}

void TZConnection::StartTransaction() {
    if (!db_) throw DatabaseError(kNotConnectedMessage);
    if (inTransaction_) throw DatabaseError("A transaction is already open");
    // The engine's transaction begins with the first statement, which then
    // knows whether it needs the write lock.
    inTransaction_ = true;
    engineTransaction_ = false;
    checkedInTransaction_ = false;
}

TZConnection::StatementScope TZConnection::BeginStatement(StatementKind kind) {
    if (!db_) throw DatabaseError(kNotConnectedMessage);
    if (inTransaction_) {
        const bool firstStatement = !engineTransaction_;
        if (firstStatement) {
            detail::Execute(db_.get(), kind == StatementKind::Reads ? "BEGIN" : "BEGIN IMMEDIATE");
            engineTransaction_ = true;
        }
        if (kind != StatementKind::Reads && !checkedInTransaction_) {
            // A transaction that began with a read holds the read lock only.
            RequireIntactFile(firstStatement);
            checkedInTransaction_ = true;
        }
        return StatementScope::Nothing;
    }
    if (kind == StatementKind::Reads) return StatementScope::Nothing;
    // The write lock first: while it is held, nobody else can change the file.
    detail::Execute(db_.get(), "BEGIN IMMEDIATE");
    try {
        RequireIntactFile(true);
    } catch (...) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        CloseIfEngineStillInTransaction();
        throw;
    }
    if (kind == StatementKind::Writes) return StatementScope::OwnTransaction;
    // The statement cannot run inside the transaction: it runs right after it.
    detail::Execute(db_.get(), "COMMIT");
    return StatementScope::OwnWrite;
}

void TZConnection::EndStatement(StatementScope scope, bool succeeded) {
    switch (scope) {
        case StatementScope::Nothing: return;
        case StatementScope::OwnWrite:
            if (succeeded) NoteOwnWriteEnded();
            return;
        case StatementScope::OwnTransaction: break;
    }
    sqlite3* db = db_.get();
    if (!db) return;
    if (succeeded) {
        CommitEngineTransaction(true);
        return;
    }
    // The statement's own error is the one the caller raises. What the
    // failed statement left is committed, as outside a transaction: nothing
    // after most errors, the rows before the failing one after a trigger's
    // RAISE(FAIL). Some errors (I/O, disk full, a damaged page) end the
    // engine's transaction on their own, or tell of the file: after any
    // failure the file is checked again before the next write.
    ForgetIntactFile();
    if (!sqlite3_get_autocommit(db) && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    CloseIfEngineStillInTransaction();
}

void TZConnection::RequireIntactFile(bool holdsWriteLock) {
    const FileStamp now = FileStamp::Of(database_);
    const std::optional<std::int64_t> othersCommits = OthersCommits();
    const bool unchanged = intactStamp_ && *intactStamp_ == now &&
                           (!intactOthersCommits_ || (othersCommits && othersCommits == intactOthersCommits_));
    if (!unchanged || !holdsWriteLock) {
        ForgetIntactFile();
        RunFileCheck();
    }
    // Without the write lock (a transaction that began with a read) another
    // program may still commit before this connection writes: nothing is
    // remembered then, and the next such write checks again.
    if (!holdsWriteLock || !othersCommits) return;
    intactStamp_ = now;
    intactOthersCommits_ = othersCommits;
}

void TZConnection::RunFileCheck() {
    // On a connection of its own, which reads what this one would write over.
    detail::EngineHandle handle = OpenEngineHandle(0, FileCheck::CountingVfs(vfs_));
    FileCheck check(std::move(handle), database_, FileStamp::Of(database_).file.size);
    if (checkRunner_)
        checkRunner_->RunToEnd(check);
    else
        check.Run();
    check.RaiseOutcome();
}

std::optional<std::int64_t> TZConnection::OthersCommits() noexcept {
    sqlite3* db = db_.get();
    if (!db) return std::nullopt;
    if (!dataVersion_) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &raw, nullptr) != SQLITE_OK) return std::nullopt;
        dataVersion_.reset(raw);
    }
    sqlite3_stmt* statement = dataVersion_.get();
    // Inside a transaction the lock is already held; outside, a file being
    // committed to right now simply counts as changed.
    waitForLocks_ = !sqlite3_get_autocommit(db);
    const int rc = sqlite3_step(statement);
    waitForLocks_ = true;
    std::optional<std::int64_t> count;
    if (rc == SQLITE_ROW) count = sqlite3_column_int64(statement, 0);
    // Reset, it holds no lock on the file.
    sqlite3_reset(statement);
    return count;
}

void TZConnection::NoteOwnWriteEnded() noexcept {
    if (!intactStamp_ || !intactOthersCommits_) return ForgetIntactFile();
    try {
        // The file as this commit left it. A commit by another program before
        // or after the stamp changes the count of others' commits, which the
        // next write and the closing compare with the one known intact (read
        // under the write lock): no need to read it here too.
        intactStamp_ = FileStamp::Of(database_);
    } catch (...) {
        ForgetIntactFile();
    }
}

void TZConnection::ForgetIntactFile() noexcept {
    intactStamp_.reset();
    intactOthersCommits_.reset();
}

void TZConnection::RequireExplicitTransaction() const {
    if (!db_) throw DatabaseError(kNotConnectedMessage);
    if (!inTransaction_) throw DatabaseError(kAutoCommitMessage);
}

void TZConnection::Commit() {
    RequireExplicitTransaction();
    inTransaction_ = false;
    if (!std::exchange(engineTransaction_, false)) return;  // no statement ran in it
    CommitEngineTransaction(checkedInTransaction_);
}

void TZConnection::CommitEngineTransaction(bool wrote) {
    sqlite3* db = db_.get();
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        if (wrote) NoteOwnWriteEnded();
        return;
    }
    // A failed COMMIT (busy, say) leaves the engine's transaction open. The
    // transaction is over either way, so end the engine's too, or the next
    // statement would run inside a transaction nobody commits. After the
    // commit's error is taken, and even when there is no memory to take it.
    const AtScopeExit endEngineTransaction([this, db] {
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        ForgetIntactFile();
        CloseIfEngineStillInTransaction();
    });
    throw detail::EngineError(db, rc);
}

void TZConnection::Rollback() {
    RequireExplicitTransaction();
    inTransaction_ = false;
    if (!std::exchange(engineTransaction_, false)) return;  // no statement ran in it
    sqlite3* db = db_.get();
    // Some errors (I/O, disk full, out of memory) end the engine's transaction
    // on their own; there is then nothing left to undo.
    if (sqlite3_get_autocommit(db)) {
        if (checkedInTransaction_) ForgetIntactFile();
        return;
    }
    const int rc = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        if (checkedInTransaction_) NoteOwnWriteEnded();  // the file as it was, as this connection put it back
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
    if (db_ && !sqlite3_get_autocommit(db_.get())) {
        ForgetIntactFile();
        engineTransaction_ = false;
        Disconnect();
    }
}

void TZConnection::Attach(TZQuery* query) {
    if (!queries_.Any([query](TZQuery* attached) { return attached == query; })) queries_.Add(query);
}

void TZConnection::Detach(TZQuery* query) noexcept {
    queries_.RemoveIf([query](TZQuery* attached) { return attached == query; });
}

}  // namespace dbaccess
