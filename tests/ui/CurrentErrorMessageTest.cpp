// The words the user is told for an error, whichever part of the window met it.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "dbaccess/DatabaseError.h"
#include "ui/CurrentErrorMessage.h"

namespace {

// Each case throws for real, because CurrentErrorMessage takes no argument and has to be called
// while the exception is being handled. The int 42 stands for whatever does not derive from
// std::exception.
TEST(CurrentErrorMessageTest, SaysTheErrorsOwnTextOrWhatItIs) {
    const struct {
        const char* what;
        std::function<void()> thrower;
        QString told;
    } cases[] = {
        {"a standard exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
        {"a text in UTF-8", [] { throw std::runtime_error("no such table: Ölfäßer"); }, "no such table: Ölfäßer"},
        {"a bare bad_alloc", [] { throw std::bad_alloc(); }, dbaccess::kOutOfMemoryMessage},
        {"anything else", [] { throw 42; }, ui::kUnknownErrorText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts empty for each case, so a thrower that failed to throw would leave no text and
        // fail the comparison.
        QString told;
        try {
            c.thrower();
        } catch (...) {
            told = ui::CurrentErrorMessage();
        }
        EXPECT_EQ(told, c.told);
    }
}

}  // namespace
