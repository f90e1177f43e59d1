/*
 * Keeps the result code whole, so the primary code can be masked out on request.
 */
#include "dbaccess/DatabaseError.h"

namespace dbaccess {

DatabaseError::DatabaseError(const std::string& message, int extendedCode)
    : std::runtime_error(message), extendedCode_(extendedCode) {}

}  // namespace dbaccess
