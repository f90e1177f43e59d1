/*
 * Rethrows the exception being handled to sort it by type and turn it into text.
 */
#include "ui/CurrentErrorMessage.h"

#include <exception>
#include <new>

#include "dbaccess/DatabaseError.h"

namespace ui {

QString CurrentErrorMessage() {
    try {
        // With no exception being handled, this calls std::terminate; no handler below runs.
        throw;
    } catch (const std::bad_alloc&) {
        return QString::fromLatin1(dbaccess::kOutOfMemoryMessage);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QString::fromLatin1(kUnknownErrorText);
    }
}

}  // namespace ui
