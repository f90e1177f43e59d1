/*
 * Fills a database file and opens windows on it, one at a time.
 */
#include "WindowTest.h"

#include "UiTestHelpers.h"
#include "support/SampleDatabase.h"

namespace uitest {

void WindowTest::CreateTable(const std::vector<std::string>& users) {
    testsupport::CreateSampleDatabase(database_, users);
}

TForm1& WindowTest::ShowForm() {
    // Assignment alone would destroy the old window only after the new one was built.
    form_.reset();
    form_ = uitest::ShowForm(database_);
    return *form_;
}

}  // namespace uitest
