#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dbaccess/engine/EngineHandle.h"
#include "dbaccess/engine/StatementKind.h"
#include "dbaccess/filecheck/FileStamp.h"
#include "dbaccess/filecheck/KnownIntactFile.h"
#include "dbaccess/LockWait.h"
#include "dbaccess/ObserverList.h"

struct sqlite3;

namespace dbaccess {

class TZQuery;
class FileCheckRunner;

namespace detail {
struct EngineAccess;
}  // namespace detail

// A connection to one SQLite 3 database file. Closed when created; opened
// explicitly or by the first query that needs it. Owns the engine handle and
// knows the queries attached to it, so that closing it closes them first.
// Not thread-safe: use it from one thread.
class TZConnection {
public:
    static constexpr const char* kDefaultProtocol = "sqlite-3";
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    TZConnection();
    ~TZConnection();
    TZConnection(const TZConnection&) = delete;
    TZConnection& operator=(const TZConnection&) = delete;

    const std::string& Protocol() const { return protocol_; }
    void SetProtocol(std::string protocol) { protocol_ = std::move(protocol); }

    // The database file; takes effect at the next open.
    const std::string& Database() const { return database_; }
    void SetDatabase(std::string path);

    // The engine's file-system layer (VFS) to open the database through, by
    // its registered name; empty (the default) means the engine's own default.
    // Takes effect at the next open.
    const std::string& Vfs() const { return vfs_; }
    void SetVfs(std::string name) { vfs_ = std::move(name); }

    // How long a statement waits for another program's lock before it fails
    // as busy. Takes effect at the next wait.
    int BusyTimeoutMs() const { return busyTimeoutMs_; }
    void SetBusyTimeoutMs(int ms);

    bool LoginPrompt() const { return false; }   // never shows a login dialog
    bool SQLHourGlass() const { return false; }  // never changes the mouse cursor

    bool Connected() const { return db_ != nullptr; }
    void SetConnected(bool connected) { connected ? Connect() : Disconnect(); }

    // Opens `Database`, creating an empty file where none exists. No-op when
    // open. Raises DatabaseError (the connection stays closed) when the file
    // cannot be opened or something other than a regular file (a folder, a
    // FIFO, a device) lies at the path. Reads nothing from it: a file that is
    // not a database, or that another program has locked, fails at the first
    // statement. The file is treated as one this program did not write: its
    // schema reaches nothing outside the file (no extension loading, no
    // functions of the program's own), no write reaches the engine's own
    // records, and it is read without memory mapping.
    void Connect();
    // Closes every attached query (ignoring their failures), then the database;
    // an open transaction is rolled back by the engine. No-op when closed. Never throws.
    void Disconnect() noexcept;

    // True while no explicit transaction is open.
    bool AutoCommit() const { return !transaction_.open; }
    bool InTransaction() const { return transaction_.open; }

    // Begins one explicit transaction. Raises "Connection is not opened yet"
    // when closed and an error when a transaction is already open.
    void StartTransaction();
    // Ends the explicit transaction, making its work durable. Raises the two
    // fixed texts when closed or in auto-commit mode. When the engine's commit
    // fails, its transaction is rolled back and auto-commit restored before the
    // engine's error is raised; when even that roll-back fails, the connection
    // is closed (the engine drops the transaction and its lock on closing).
    void Commit();
    // Undoes and ends the explicit transaction; same checks as Commit. Succeeds
    // when the engine has already ended its transaction on its own (after an
    // I/O error, say). When the engine's roll-back fails, raises its error;
    // if the engine is then still inside the transaction, the connection is
    // closed first, so that no uncommitted change stays visible or holds a lock.
    void Rollback();

    // How the connection may run a statement, as TZQuery tells it.
    using StatementKind = dbaccess::StatementKind;
    // What the connection began for a statement, to be ended by EndStatement.
    enum class StatementScope { Nothing, OwnTransaction, OwnWrite };

    // For TZQuery, before it runs a statement. A write takes the file's write
    // lock first (outside an explicit transaction, in a transaction of its
    // own), then, where the file has not been checked or something else has
    // changed it since, runs the engine's quick check over the whole file
    // (through the FileCheckRunner, if one is set), and only then lets the
    // write go on: nothing can change the file in between. Raises
    // DatabaseError, leaving the file as it was, when the file is damaged
    // (SQLITE_CORRUPT, with the engine's finding), when the check was
    // cancelled (SQLITE_INTERRUPT) or when the lock cannot be had (busy).
    StatementScope BeginStatement(StatementKind kind);
    // For TZQuery, once the statement has run (`succeeded`) or failed:
    // commits or rolls back what BeginStatement began. Raises the commit's
    // error, after rolling back.
    void EndStatement(StatementScope scope, bool succeeded);

    // Who runs the check before a write while the caller waits; nullptr (the
    // default) runs it on the calling thread. Not owned; must outlive its use.
    void SetFileCheckRunner(FileCheckRunner* runner) { checkRunner_ = runner; }
    // Who waits while a statement waits for another program's lock; nullptr
    // (the default) sleeps. Not owned; must outlive its use.
    void SetLockWaiter(LockWaiter* waiter) { lockWaiter_ = waiter; }

    // For TZQuery: attach and detach a dataset.
    void Attach(TZQuery* query);
    void Detach(TZQuery* query) noexcept;

private:
    // The database layer reaches the engine handle through this, never other layers.
    friend struct detail::EngineAccess;

    // An engine handle on `Database` with this connection's settings, through
    // the file-system layer `vfs` (empty: the engine's default).
    // `opened` (optional) learns which file the path named just before.
    detail::EngineHandle OpenEngineHandle(int extraFlags, const std::string& vfs,
                                          FileStamp::Part* opened = nullptr) const;
    void RequireExplicitTransaction() const;
    // Commits the engine's transaction (`wrote`: with this connection's
    // writes in it). When the commit fails, rolls the transaction back, or
    // closes the connection if even that fails, and raises the commit's error.
    void CommitEngineTransaction(bool wrote);
    // How a transaction that failed ends: keeping what its statements did
    // before the failure, as outside a transaction, or undoing it.
    enum class FailedWork { Keep, Undo };
    // Ends the engine's transaction after a failure, never raising: commits
    // (Keep; rolls back when the commit fails) or rolls back (Undo) what it
    // holds; when the engine is still inside it even so, closes the
    // connection. No-op outside a transaction or when closed. The one way
    // every failure path leaves the engine's transaction.
    void EndTransactionAfterFailure(FailedWork work) noexcept;
    // Raises when something other than a regular file lies at `fileName`;
    // `found` (optional) learns which file lies there.
    void RequireRegularFileOrNothing(const std::string& fileName, FileStamp::Part* found) const;
    // After a failed commit or roll-back: closes the connection when the
    // engine could not leave its transaction.
    void CloseIfEngineStillInTransaction() noexcept;

    // True when the file this connection has open is no longer the one at
    // `Database`: another program renamed a file over it or deleted it.
    bool FileMoved() noexcept;
    // The same from a stamp of the path, where the file opened is known.
    bool MovedAccordingTo(const FileStamp& now) noexcept;
    // Before the connection's first write: commits that last through a power cut.
    void RequireDurableCommits();
    // Raises the moved file's error, after letting go of the file, when the
    // file is no longer the one at the path.
    void RequireFileInPlace();
    void RequireFileInPlace(const FileStamp& now);
    // Ends what the connection began on a file that is no longer at the path,
    // empties the log it wrote beside the path, and closes the connection;
    // inside an explicit transaction the connection stays open until the
    // transaction ends, every statement in it failing.
    void LetGoOfMovedFile() noexcept;
    [[noreturn]] void RaiseFileMoved() const;
    // Folds this connection's write-ahead log into its own (moved) file and
    // empties it, so that the log left beside the path holds nothing a new
    // file there could take for its own. Waits for nobody.
    void EmptyLogOfMovedFile() noexcept;

    // With the write lock held (or, inside a transaction that has read, the
    // read lock): runs the file check unless the file is as it was when last
    // known intact. `now`: the file's stamp, taken under that lock.
    void CheckUnlessKnownIntact(bool holdsWriteLock, const FileStamp& now);
    void RunFileCheck();
    // The engine's count of commits by other connections to the file, as
    // this connection sees it now (it takes the read lock for an instant,
    // waiting for nobody); nullopt when it cannot tell.
    std::optional<std::int64_t> OthersCommits() noexcept;
    // After this connection's own write transaction has ended: raises the
    // moved file's error when the file is no longer the one at the path;
    // else the file is as this connection left it, unless another program
    // has committed since it was last known intact.
    void RequireOwnWriteInPlace();
    // Whether the connection has a write-ahead log open (or cannot tell).
    bool UsesLog() noexcept;
    // The engine's busy handler on db_: waits for another program's lock
    // through the LockWaiter until the busy timeout. Returns 0 to give up.
    static int OnBusy(void* connection, int attempt) noexcept;

    std::string protocol_ = kDefaultProtocol;
    std::string database_;
    std::string vfs_;
    int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
    // The explicit transaction, from StartTransaction to Commit or Rollback.
    struct ExplicitTransaction {
        bool open = false;
        // The engine's own transaction for it: begun by its first statement
        // (a write begins it with the write lock).
        bool engineBegun = false;
        // A write in it has had the file checked (or found known intact).
        bool checked = false;
        // The file was found replaced or deleted: every statement fails until
        // the transaction ends and closes the connection.
        bool fileMoved = false;
    };
    ExplicitTransaction transaction_;
    bool durableCommits_ = false;
    // True while Disconnect runs: what it calls never closes the connection again.
    bool closing_ = false;
    // The file as it was when it was last checked, or after this program's
    // own last write since.
    KnownIntactFile intact_;
    // Which file the path named when the connection opened it.
    std::optional<FileStamp::Part> openedFile_;
    FileCheckRunner* checkRunner_ = nullptr;
    LockWaiter* lockWaiter_ = nullptr;
    LockWaitSchedule lockWait_;
    bool waitForLocks_ = true;  // false where a busy file simply counts as changed
    detail::EngineHandle db_;
    // "PRAGMA data_version" on db_, prepared at its first use: every write
    // reads it. Finalized before db_ closes.
    detail::StatementHandle dataVersion_;
    ObserverList<TZQuery*> queries_;
};

}  // namespace dbaccess
