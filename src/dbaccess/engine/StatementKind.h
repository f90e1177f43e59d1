#pragma once

namespace dbaccess {

// How a statement may be run, as the engine tells from its prepared form: the
// connection takes the file's write lock (and checks the file) before a write.
enum class StatementKind {
    Reads,
    Writes,
    // Writes, but the engine refuses to run it inside a transaction (VACUUM, ATTACH, PRAGMA, ...).
    WritesOutsideTransactions,
};

}  // namespace dbaccess
