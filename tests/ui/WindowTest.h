#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/AnsweredBoxes.h"
#include "support/TempDir.h"
#include "ui/window/Unit1.h"

namespace uitest {

// What the window tests start from: test.s3db in a fresh folder, the
// program's message boxes answered in the user's place (and kept in
// boxes_), and the window on that file once the test shows it.
class WindowTest : public testing::Test {
protected:
    // Creates test.s3db holding the sample table with these f_user values.
    void CreateTable(const std::vector<std::string>& users = {});
    // The window on test.s3db, shown, exposed and active; it replaces the one
    // shown before and lives in form_ until the test ends.
    TForm1& ShowForm();

    testsupport::TempDir dir_;
    const std::string database_ = dir_.File("test.s3db");
    testsupport::AnsweredBoxes boxes_;
    // Goes before the folder and the answerer: the window may still hold the file.
    std::unique_ptr<TForm1> form_;
};

}  // namespace uitest
