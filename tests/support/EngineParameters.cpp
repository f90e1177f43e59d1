#include "support/EngineParameters.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "support/SampleDatabase.h"

namespace testsupport {
namespace {

struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, Finalizer>;

// Prepares the first statement of [begin, end); nothing when it fails.
std::optional<StatementHandle> Prepare(sqlite3* db, const char* begin, const char* end, const char** tail) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, begin, static_cast<int>(end - begin), &raw, tail);
    StatementHandle statement(raw);
    if (rc != SQLITE_OK) return std::nullopt;
    return statement;
}

// Some pragmas act while they are prepared (a heap limit for the whole
// process, say); refusing them keeps every later text's reading unaffected.
int RefusePragmas(void*, int action, const char*, const char*, const char*, const char*) {
    return action == SQLITE_PRAGMA ? SQLITE_DENY : SQLITE_OK;
}

}  // namespace

EngineParameters::EngineParameters() {
    const std::string schema = std::string(SampleSchema()) + "CREATE TABLE t (a, b, x, y); CREATE TABLE u (a, b);";
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK ||
        sqlite3_exec(db_, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot set up the in-memory database: " + message);
    }
    sqlite3_set_authorizer(db_, RefusePragmas, nullptr);
}

EngineParameters::~EngineParameters() { sqlite3_close_v2(db_); }

std::optional<std::vector<std::string>> EngineParameters::ColonNames(std::string_view sql) const {
    const char* end = sql.data() + sql.size();
    const char* tail = nullptr;
    auto statement = Prepare(db_, sql.data(), end, &tail);
    if (!statement || !*statement) return std::nullopt;
    // Anything but white space and comments after the first statement is a second one.
    auto rest = Prepare(db_, tail, end, nullptr);
    if (!rest || *rest) return std::nullopt;

    std::vector<std::string> names;
    const int count = sqlite3_bind_parameter_count(statement->get());
    for (int index = 1; index <= count; ++index) {
        const char* name = sqlite3_bind_parameter_name(statement->get(), index);
        if (name && name[0] == ':') names.emplace_back(name + 1);
    }
    return names;
}

}  // namespace testsupport
