#pragma once

#include <memory>
#include <optional>
#include <string>
#include "dbaccess/FileStamp.h"
#include "dbaccess/ObserverList.h"

struct sqlite3;

namespace dbaccess {

class TZQuery;

namespace detail {
// Closes an engine connection handle: the layer's only way to close one.
struct EngineCloser {
    void operator()(sqlite3* db) const noexcept;
};
using EngineHandle = std::unique_ptr<sqlite3, EngineCloser>;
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

    // How long a statement waits for another program's lock before it fails as busy.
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
    // schema cannot make the engine run unsafe functions, nor writes reach
    // the engine's own records, and it is read without memory mapping.
    void Connect();
    // Closes every attached query (ignoring their failures), then the database;
    // an open transaction is rolled back by the engine. No-op when closed. Never throws.
    void Disconnect() noexcept;

    // True while no explicit transaction is open.
    bool AutoCommit() const { return !inTransaction_; }
    bool InTransaction() const { return inTransaction_; }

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

    // For TZQuery, before it runs a statement that writes: the first write to
    // the file, and the first after another program has changed it, runs the
    // engine's quick check over the whole file first. Raises DatabaseError
    // (SQLITE_CORRUPT, with the engine's finding) for a damaged file, which is
    // then left as it is: writing to it could make it unreadable. Within an
    // explicit transaction only its first write checks.
    void CheckBeforeWriting();
    // For TZQuery: a write outside an explicit transaction has been committed.
    void WrittenByThisConnection() noexcept;

    // For TZQuery: attach and detach a dataset.
    void Attach(TZQuery* query);
    void Detach(TZQuery* query) noexcept;

private:
    // The database layer reaches the engine handle through this, never other layers.
    friend struct detail::EngineAccess;

    // An engine handle on `Database` with this connection's settings.
    detail::EngineHandle OpenEngineHandle(int extraFlags) const;
    void RequireExplicitTransaction() const;
    // Raises when something other than a regular file lies at `fileName`.
    void RequireRegularFileOrNothing(const std::string& fileName) const;
    // After a failed commit or roll-back: closes the connection when the
    // engine could not leave its transaction.
    void CloseIfEngineStillInTransaction() noexcept;

    // Remembers the file as it is now, as this connection last left it.
    void StampOwnChange() noexcept;

    std::string protocol_ = kDefaultProtocol;
    std::string database_;
    std::string vfs_;
    int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
    bool inTransaction_ = false;
    bool checkedInTransaction_ = false;
    // The file as it was after its last check or this connection's last
    // write: while it still looks so, nobody else has written to it.
    std::optional<FileStamp> intactStamp_;
    detail::EngineHandle db_;
    ObserverList<TZQuery*> queries_;
};

}  // namespace dbaccess
