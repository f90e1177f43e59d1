#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dbaccess {

// The one error type of the database layer. It carries the message shown to the
// user and, where the engine reported the failure, its primary and extended
// result codes (0 for failures found by this layer itself).
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, int extendedCode = 0);

    int PrimaryCode() const noexcept { return extendedCode_ & 0xff; }
    int ExtendedCode() const noexcept { return extendedCode_; }

private:
    int extendedCode_;
};

// The fixed texts of the transaction checks.
inline constexpr const char* kNotConnectedMessage = "Connection is not opened yet";
inline constexpr const char* kAutoCommitMessage = "Invalid operation in AutoCommit mode";
// The engine's "attempt to write a readonly database" names neither cause:
// the file at `path` was renamed over or deleted by another program while
// open, or the folder it lies in does not let the engine make its journal.
std::string FileMovedMessage(std::string_view path);
std::string ReadOnlyFolderMessage(std::string_view path);
// Memory ran out in this layer's own work; spelt as the engine reports it.
inline constexpr const char* kOutOfMemoryMessage = "out of memory";

// Raised for memory that ran out in this layer's own work, in place of a bare
// std::bad_alloc, whose text tells a user nothing. Made without allocating,
// so it can be raised when nothing more can be had.
class OutOfMemoryError : public std::bad_alloc {
public:
    const char* what() const noexcept override { return kOutOfMemoryMessage; }
};

}  // namespace dbaccess
