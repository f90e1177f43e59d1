#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace testsupport {

// Direct engine access for tests: sets up fixtures and checks what reached the
// file, independently of the layer under test.
class SqliteFile {
public:
    explicit SqliteFile(const std::string& path);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // Runs SQL (several statements allowed); fails the test's assertion by throwing.
    void Exec(const std::string& sql);
    // First column of every row, as text ("<null>" for NULL).
    std::vector<std::string> Column(const std::string& sql);
    std::int64_t Count(const std::string& table);
    // True while this connection is inside a transaction.
    bool InTransaction() const;
    // How long this connection waits for another one's lock before failing as busy.
    void SetBusyTimeoutMs(int ms);

private:
    sqlite3* db_ = nullptr;
};

}  // namespace testsupport
