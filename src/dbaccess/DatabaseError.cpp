#include "dbaccess/DatabaseError.h"

namespace dbaccess {

DatabaseError::DatabaseError(const std::string& message, int extendedCode)
    : std::runtime_error(message), extendedCode_(extendedCode) {}

std::string FileMovedMessage(std::string_view path) {
    return "\"" + std::string(path) + "\" was replaced or deleted by another program after it was opened";
}

std::string ReadOnlyFolderMessage(std::string_view path) {
    return "cannot write to \"" + std::string(path) +
           "\": its folder is read-only, and SQLite needs to make its journal there";
}

}  // namespace dbaccess
