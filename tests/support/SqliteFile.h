#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace testsupport {

struct SqliteCloser {
    void operator()(sqlite3* db) const noexcept;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens `path` through the engine's default file layer with the engine's
// open `flags` (SQLITE_OPEN_...). Raises std::runtime_error naming the file
// and the engine's reason.
SqliteHandle OpenSqlite(const std::string& path, int flags);

// A cell as the tests spell it: "null:", "integer:7", "real:2.5",
// "text:abc", "blob:<its bytes>".
enum class CellKind { Null, Integer, Real, Text, Blob };
std::string CellText(CellKind kind, std::int64_t integer, double real, std::string_view bytes);

// Direct engine access for tests: sets up fixtures and checks what reached the
// file, independently of the layer under test. Every failure of the engine
// raises std::runtime_error with its message.
class SqliteFile {
public:
    enum class Open { CreateIfMissing, ExistingOnly };
    explicit SqliteFile(const std::string& path, Open open = Open::CreateIfMissing);

    // Runs SQL (several statements allowed).
    void Exec(const std::string& sql);
    // The same, but false when another connection's lock stops it (the
    // statements before the stopped one have run).
    bool ExecUnlessLocked(const std::string& sql);
    // First column of every row, as text ("<null>" for NULL).
    std::vector<std::string> Column(const std::string& sql);
    // Every row, each its cells' CellText joined by '|'.
    std::vector<std::string> Rows(const std::string& sql);
    std::int64_t Count(const std::string& table);
    // What the engine's integrity check finds: "ok", or its findings one to a
    // line, or the engine's message when the check itself cannot run.
    std::string IntegrityCheck();
    // True when this connection can take the file's write lock at once; it
    // gives it back at once.
    bool CanTakeWriteLock();
    // True while this connection is inside a transaction.
    bool InTransaction() const;
    // How long this connection waits for another one's lock before failing as busy.
    void SetBusyTimeoutMs(int ms);

private:
    SqliteHandle db_;
};

}  // namespace testsupport
