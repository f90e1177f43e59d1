#include "dbaccess/DatabaseError.h"

namespace dbaccess {

DatabaseError::DatabaseError(const std::string& message, int extendedCode)
    : std::runtime_error(message), extendedCode_(extendedCode) {}

std::string FileMovedMessage(std::string_view path) {
    std::string message = "\"";
    message.append(path).append("\" was replaced or deleted by another program after it was opened");
    return message;
}

std::string ReadOnlyFolderMessage(std::string_view path) {
    std::string message = "cannot write to \"";
    message.append(path).append("\": its folder is read-only, and SQLite needs to make its journal there");
    return message;
}

}  // namespace dbaccess
