#include "dbaccess/TZConnection.h"

#include <algorithm>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "dbaccess/DatabaseError.h"
#include "dbaccess/DatabasePath.h"
#include "dbaccess/filecheck/FileCheck.h"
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
    if (path != database_) intact_.Forget();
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

    FileStamp::Part opened;
    detail::EngineHandle handle = OpenEngineHandle(SQLITE_OPEN_CREATE, vfs_, &opened);
    // The engine's own busy timeout would hold the thread for the whole wait.
    sqlite3_busy_handler(handle.get(), &TZConnection::OnBusy, this);
    // Which file the path named just before the engine opened it: later
    // stamps of the path tell whether it still names that file. (Replaced in
    // between, the file would only count as moved: refused, never written.)
    openedFile_ = opened;
    // Nothing is read yet: like the engine, the connection learns that a file
    // is not a database, or is locked by another program, at its first statement.
    db_.reset(handle.release());
    transaction_ = {};
}

detail::EngineHandle TZConnection::OpenEngineHandle(int extraFlags, const std::string& vfs,
                                                     FileStamp::Part* opened) const {
    detail::RequireEngine();
    // The engine may be built to read names that begin with "file:" as URIs
    // (which can choose an in-memory database or other options); "./" in front
    // keeps such a name a plain file name.
    const std::string fileName = database_.starts_with("file:") ? "./" + database_ : database_;
    RequireRegularFileOrNothing(fileName, opened);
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

void TZConnection::RequireRegularFileOrNothing(const std::string& fileName, FileStamp::Part* found) const {
#ifndef _WIN32
    // The engine opens whatever the path names. A FIFO opens, and its first
    // read then waits forever for a writer; a device would be read as a
    // database. Only a regular file (or none, to be created) is a database.
    struct stat status {};
    if (stat(fileName.c_str(), &status) != 0) return;
    if (!S_ISREG(status.st_mode))
        throw DatabaseError("unable to open database file \"" + database_ + "\": " +
                                (S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file"),
                            SQLITE_CANTOPEN);
    if (found) {
        found->exists = true;
        found->device = static_cast<std::uint64_t>(status.st_dev);
        found->inode = static_cast<std::uint64_t>(status.st_ino);
    }
#else
    (void)fileName;
    (void)found;
#endif
}

void TZConnection::Disconnect() noexcept {
    if (!db_) return;
    closing_ = true;
    // Queries finalize their statements here, so the engine handle closes
    // without "unable to close due to unfinalized statements".
    queries_.ForEach([](TZQuery* query) { query->ConnectionClosing(); });
    const bool withLog = UsesLog();
    // Without a log (nothing to empty) and nothing known intact, the path
    // need not be looked at.
    std::optional<FileStamp> now;
    if (withLog || intact_.Known()) {
        try {
            now = FileStamp::Of(database_, withLog);
        } catch (...) {
            intact_.Forget();
        }
    }
    if (transaction_.fileMoved || (withLog && (!now || MovedAccordingTo(*now)))) {
        // The engine leaves the log of a moved file where it is when it
        // closes (it might be another file's by now): empty it first.
        intact_.Forget();
        EmptyLogOfMovedFile();
    }
    // What this connection knows of others' commits ends with it: the file
    // must still look as it was last known intact, and be the file opened,
    // with nobody's commit since (where this connection knows), and no
    // transaction left for the closing to roll back.
    if (intact_.Known() && (!now || MovedAccordingTo(*now) || !sqlite3_get_autocommit(db_.get()) ||
                            !intact_.Unchanged(*now, [this] { return OthersCommits(); })))
        intact_.Forget();
    dataVersion_.reset();
    db_.reset();
    openedFile_.reset();
    durableCommits_ = false;
    transaction_ = {};
    intact_.NoteConnectionClosed(database_);
    closing_ = false;
}

void TZConnection::StartTransaction() {
    if (!db_) throw DatabaseError(kNotConnectedMessage);
    if (transaction_.open) throw DatabaseError("A transaction is already open");
    // The engine's transaction begins with the first statement, which then
    // knows whether it needs the write lock.
    transaction_.open = true;
    transaction_.engineBegun = false;
    transaction_.checked = false;
}

TZConnection::StatementScope TZConnection::BeginStatement(StatementKind kind) {
    if (!db_) throw DatabaseError(kNotConnectedMessage);
    if (transaction_.fileMoved) RaiseFileMoved();
    if (transaction_.open) {
        const bool firstStatement = !transaction_.engineBegun;
        if (firstStatement) {
            // Its writes may come after a read has begun it.
            RequireDurableCommits();
            detail::Execute(db_.get(), kind == StatementKind::Reads ? "BEGIN" : "BEGIN IMMEDIATE");
            transaction_.engineBegun = true;
            if (kind == StatementKind::Reads) RequireFileInPlace();
        }
        if (kind != StatementKind::Reads && !transaction_.checked) {
            const FileStamp now = FileStamp::Of(database_, UsesLog());
            RequireFileInPlace(now);
            // A transaction that began with a read holds the read lock only.
            CheckUnlessKnownIntact(firstStatement, now);
            transaction_.checked = true;
        }
        return StatementScope::Nothing;
    }
    if (kind == StatementKind::Reads) {
        // Rows of a file that is no longer at the path are not what the file holds.
        RequireFileInPlace();
        return StatementScope::Nothing;
    }
    RequireDurableCommits();
    // The write lock first: while it is held, nobody else can change the file.
    detail::Execute(db_.get(), "BEGIN IMMEDIATE");
    try {
        // Under the lock the engine has read the file's journal mode: only a
        // file in write-ahead mode has a log to look at.
        const FileStamp now = FileStamp::Of(database_, UsesLog());
        RequireFileInPlace(now);
        CheckUnlessKnownIntact(true, now);
        if (kind == StatementKind::Writes) return StatementScope::OwnTransaction;
        // The statement cannot run inside the transaction: it runs right after it.
        detail::Execute(db_.get(), "COMMIT");
    } catch (...) {
        EndTransactionAfterFailure(FailedWork::Undo);
        throw;
    }
    return StatementScope::OwnWrite;
}

void TZConnection::EndStatement(StatementScope scope, bool succeeded) {
    switch (scope) {
        case StatementScope::Nothing: return;
        case StatementScope::OwnWrite:
            if (succeeded) RequireOwnWriteInPlace();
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
    intact_.Forget();
    EndTransactionAfterFailure(FailedWork::Keep);
    // The engine refuses to write to a file that has left the path: the
    // next statement opens the one there now.
    if (FileMoved()) LetGoOfMovedFile();
}

void TZConnection::CheckUnlessKnownIntact(bool holdsWriteLock, const FileStamp& now) {
    const std::optional<std::int64_t> othersCommits = OthersCommits();
    if (!holdsWriteLock || !intact_.Unchanged(now, [&othersCommits] { return othersCommits; })) {
        intact_.Forget();
        RunFileCheck();
    }
    // Without the write lock (a transaction that began with a read) another
    // program may still commit before this connection writes: nothing is
    // remembered then, and the next such write checks again.
    if (holdsWriteLock && othersCommits) intact_.Remember(now, *othersCommits);
}

void TZConnection::RunFileCheck() {
    // On a connection of its own, which reads what this one would write over.
    detail::EngineHandle handle = OpenEngineHandle(0, FileCheck::CountingVfs(vfs_));
    // It opened the file by its path, which must still name the file this
    // connection has open: a file renamed over it would take this
    // connection's log for its own.
    if (MovedAccordingTo(FileStamp::Of(database_, false))) {
        handle.reset();
        LetGoOfMovedFile();
        RaiseFileMoved();
    }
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

void TZConnection::RequireOwnWriteInPlace() {
    std::optional<FileStamp> now;
    try {
        now = FileStamp::Of(database_, UsesLog());
    } catch (...) {
        // No memory for the log's name: the commit stands, and the engine
        // (which needs none) tells whether the file is still at the path.
        intact_.Forget();
        RequireFileInPlace();
        return;
    }
    // Committed into a file that another program has since taken away from
    // the path: the write is not in the file there.
    RequireFileInPlace(*now);
    // The file as this commit left it; others' commits are compared later,
    // under the write lock: no need to read their count here too.
    intact_.NoteOwnWrite(*now);
}

bool TZConnection::UsesLog() noexcept {
    // The engine's journal file: a write-ahead log stays open between
    // transactions, a rollback journal that is deleted at each commit does not.
    sqlite3_file* journal = nullptr;
    if (!db_ || sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK)
        return true;
    return journal && journal->pMethods;
}

bool TZConnection::MovedAccordingTo(const FileStamp& now) noexcept {
    if (openedFile_ && openedFile_->exists && (openedFile_->device != 0 || openedFile_->inode != 0))
        return !now.file.SameFileAs(*openedFile_);
    return FileMoved();
}

void TZConnection::RequireFileInPlace(const FileStamp& now) {
    if (transaction_.fileMoved) RaiseFileMoved();
    if (!MovedAccordingTo(now)) return;
    LetGoOfMovedFile();
    RaiseFileMoved();
}

void TZConnection::RequireDurableCommits() {
    if (durableCommits_) return;
    // A rollback journal's deletion is the commit: "extra" syncs the folder
    // after it, or a power cut can bring the journal back and undo a commit
    // already reported done. (In a WAL file it is the same as the default.)
    // Set before the first write's transaction (the engine refuses it inside
    // one), not on opening: the setting reads the schema, which opening never does.
    detail::Execute(db_.get(), "PRAGMA synchronous=EXTRA");
    durableCommits_ = true;
}

bool TZConnection::FileMoved() noexcept {
    if (!db_) return false;
    // The engine compares the path's file with the one it has open. A file
    // layer that cannot tell (Windows, where an open database file can be
    // neither renamed over nor deleted) answers SQLITE_NOTFOUND.
    int moved = 0;
    return sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

void TZConnection::RequireFileInPlace() {
    if (transaction_.fileMoved) RaiseFileMoved();
    if (!FileMoved()) return;
    LetGoOfMovedFile();
    RaiseFileMoved();
}

void TZConnection::LetGoOfMovedFile() noexcept {
    if (!db_) return;
    intact_.Forget();
    if (!transaction_.open) return Disconnect();
    // Inside an explicit transaction its statements fail, and its end closes
    // the connection; the next command opens the file now at the path.
    EndTransactionAfterFailure(FailedWork::Undo);
    if (!db_) return;
    EmptyLogOfMovedFile();
    transaction_.fileMoved = true;
}

void TZConnection::RaiseFileMoved() const {
    throw DatabaseError(FileMovedMessage(database_), SQLITE_READONLY_DBMOVED);
}

void TZConnection::EmptyLogOfMovedFile() noexcept {
    // The engine writes the log of a moved file back into that file alone,
    // through the handle it holds. No-op in a rollback-journal file. Another
    // program using the log right now keeps it as it is.
    EndTransactionAfterFailure(FailedWork::Undo);
    sqlite3* db = db_.get();
    if (!db) return;
    waitForLocks_ = false;
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    waitForLocks_ = true;
}

void TZConnection::RequireExplicitTransaction() const {
    if (!db_) throw DatabaseError(kNotConnectedMessage);
    if (!transaction_.open) throw DatabaseError(kAutoCommitMessage);
}

void TZConnection::Commit() {
    RequireExplicitTransaction();
    transaction_.open = false;
    if (transaction_.fileMoved) {
        Disconnect();
        RaiseFileMoved();
    }
    if (!std::exchange(transaction_.engineBegun, false)) return;  // no statement ran in it
    CommitEngineTransaction(transaction_.checked);
}

void TZConnection::CommitEngineTransaction(bool wrote) {
    sqlite3* db = db_.get();
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        if (wrote) RequireOwnWriteInPlace();
        return;
    }
    // A failed COMMIT (busy, say) leaves the engine's transaction open. The
    // transaction is over either way, so end the engine's too, or the next
    // statement would run inside a transaction nobody commits. After the
    // commit's error is taken, and even when there is no memory to take it.
    const AtScopeExit endEngineTransaction([this] {
        intact_.Forget();
        EndTransactionAfterFailure(FailedWork::Undo);
    });
    throw detail::EngineError(db, rc);
}

void TZConnection::Rollback() {
    RequireExplicitTransaction();
    transaction_.open = false;
    // The file was found replaced: its transaction is rolled back already.
    if (transaction_.fileMoved) return Disconnect();
    if (!std::exchange(transaction_.engineBegun, false)) return;  // no statement ran in it
    sqlite3* db = db_.get();
    // Some errors (I/O, disk full, out of memory) end the engine's transaction
    // on their own; there is then nothing left to undo.
    if (sqlite3_get_autocommit(db)) {
        if (transaction_.checked) intact_.Forget();
        return;
    }
    const int rc = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // The file as it was, as this connection put it back.
        if (transaction_.checked) RequireOwnWriteInPlace();
        return;
    }
    // After the roll-back's error is taken, and even when there is no memory to take it.
    const AtScopeExit closeIfStillInTransaction([this] { CloseIfEngineStillInTransaction(); });
    throw detail::EngineError(db, rc);
}

void TZConnection::EndTransactionAfterFailure(FailedWork work) noexcept {
    sqlite3* db = db_.get();
    if (!db || sqlite3_get_autocommit(db)) return;
    if (work == FailedWork::Keep && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return;
    // A failed COMMIT (busy, say) leaves the transaction open; some errors
    // end it on their own, leaving nothing to undo.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    CloseIfEngineStillInTransaction();
}

void TZConnection::CloseIfEngineStillInTransaction() noexcept {
    // A ROLLBACK can fail before it starts (out of memory while preparing it).
    // The engine would then keep the uncommitted rows visible to this
    // connection, and its write lock, while this layer reports auto-commit
    // mode. Closing the handle rolls the transaction back and releases the
    // lock; a closing under way does so anyway.
    if (db_ && !closing_ && !sqlite3_get_autocommit(db_.get())) {
        intact_.Forget();
        transaction_.engineBegun = false;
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
