// Failures as the user meets them: the "error" message of "insert 50" and the
// application's default error display, through the real dialogs.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "WindowTest.h"
#include "dbaccess/TZQuery.h"
#include "support/FileBytes.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "ui/window/ApplicationText.h"
#include "ui/window/TApplication.h"
#include "ui/window/Unit1.h"

namespace {

// Pins down how a failure's text and title are formed, and then that the dialogs really carry
// them. Two tables check the text functions alone; the fixture's tests then make commands, a fetch
// and an event handler fail, and read back the message boxes recorded meanwhile. The dialog tests
// take their expected title from the function the title table checks, so the title's own rule is
// tested only there.
QString ExpectedTitle() { return ui::ApplicationTitle(QCoreApplication::applicationFilePath()); }

// The rule is a comparison of the last character with '.', code 46, not a test for punctuation:
// '/' is 47 and ':' is 58, so both gain a period, while '-' at 45, ',' at 44 and a space at 32 do
// not. A final period is equal, not greater, and is not doubled. An empty message has no last
// character and stays empty.
TEST(ErrorDisplayTextTest, AppendsAPeriodOnlyAfterACharacterThatSortsAfterIt) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Connection is not opened yet", "Connection is not opened yet."},
        {"no such table: adm", "no such table: adm."},
        {"ends in a period.", "ends in a period."},
        {"ends in a slash/", "ends in a slash/."},  // '/' sorts just after '.'
        {"ends in a colon:", "ends in a colon:."},
        {"ends in a hyphen-", "ends in a hyphen-"},  // '-' sorts just before '.'
        {"ends in a comma,", "ends in a comma,"},
        {"ends in a bang!", "ends in a bang!"},
        {"ends in a bracket)", "ends in a bracket)"},
        {"ends in a space ", "ends in a space "},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::ErrorDisplayText(c.message), c.shown) << '"' << c.message << '"';
}

// The directory goes first, then everything from the first period on: "Project1.backup.exe" gives
// "Project1", not "Project1.backup". The first letter keeps its case, so "DBTEST.EXE" becomes
// "Dbtest" but "dbtest" stays as it is.
TEST(ApplicationTitleTest, IsTheFileNameCutAtItsFirstPeriodWithTheRestInLowerCase) {
    const struct {
        const char* executable;
        const char* title;
    } cases[] = {
        {"DBTEST.EXE", "Dbtest"},
        {"dbtest", "dbtest"},
        {"/usr/local/bin/dbtest", "dbtest"},
        {"/opt/my.tools/DbTest", "Dbtest"},  // a period in the directory does not count
        {"Project1.backup.exe", "Project1"},
        {"x", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::ApplicationTitle(c.executable), c.title) << c.executable;
}

class FailureDialogTest : public uitest::WindowTest {};

TEST_F(FailureDialogTest, FailedInsertFiftyRollsBackAndSaysErrorInAPlainBox) {
    TForm1& form = ShowForm();  // no table adm: the first insert fails

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    // Fatal on purpose: with no box recorded, front() below would be undefined.
    ASSERT_EQ(boxes_.Seen().size(), 1u);
    const testsupport::SeenBox& box = boxes_.Seen().front();
    EXPECT_EQ(box.text, "error");
    EXPECT_EQ(box.title, ExpectedTitle());
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(box.buttonCount, 1);
    EXPECT_TRUE(box.centredOnScreen);
    // "1" is what the command shows as it starts its first write; a finished run would have left
    // "OK".
    EXPECT_EQ(form.Label2->text(), "1");
    EXPECT_FALSE(form.ZConnection1.InTransaction());
}

TEST_F(FailureDialogTest, ErrorsLeavingACommandReachTheDefaultErrorDisplayAndTheWindowGoesOn) {
    const std::string textFile = dir_.File("notes.s3db");
    // SQLite opens a file without reading its header, so plain text is refused only when the first
    // statement runs.
    testsupport::WriteFileBytes(textFile, "name;value\nalpha;1\n");
    const struct {
        const char* command;
        std::string database;
        const char* shown;
        const char* label2;
    } cases[] = {
        // The open fails, so the roll-back fails too, and its error is the one shown.
        {"insert 50", dir_.File("missing/test.s3db"), "Connection is not opened yet.", ""},
        {"all", database_, "no such table: adm.", "Label2"},
        {"all", textFile, "file is not a database.", "Label2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A fresh window for each case, so that Label2 starts from its initial text and not from
        // what the previous case left there.
        form_ = uitest::ShowForm(c.database);
        TForm1& form = *form_;
        // The std::string makes this compare characters; two const char pointers would be compared
        // by address.
        QPushButton* button = c.command == std::string("all") ? form.Button2 : form.Button1;
        // A recorder for this case alone, so the counts of 1, 2 and 3 below start from nothing
        // each time.
        const testsupport::AnsweredBoxes boxes;

        QTest::mouseClick(form.Button3, Qt::LeftButton);  // point the connection at the case's database
        QTest::mouseClick(button, Qt::LeftButton);

        ASSERT_EQ(boxes.Seen().size(), 1u);
        const testsupport::SeenBox& box = boxes.Seen().front();
        EXPECT_EQ(box.text, c.shown);
        EXPECT_EQ(box.title, ExpectedTitle());
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_EQ(box.buttonCount, 1);
        EXPECT_EQ(form.Label2->text(), c.label2);

        // The window still works: the same click fails the same way again.
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(boxes.Seen().size(), 2u);
        EXPECT_EQ(boxes.Seen().back().text, c.shown);

        // The command's slot shows the error itself: nothing unwinds into the
        // toolkit's click handling.
        EXPECT_NO_THROW(button == form.Button2 ? form.Button2Click() : form.Button1Click());
        ASSERT_EQ(boxes.Seen().size(), 3u);
        EXPECT_EQ(boxes.Seen().back().text, c.shown);
    }
}

TEST_F(FailureDialogTest, AReadThatFailsWhileScrollingIsShownAndTheRowsReadStay) {
    // The engine fails on a row inside the second batch.
    constexpr int kBatch = static_cast<int>(dbaccess::TZQuery::kFetchBatch);
    // With a batch of B rows, the second fetch delivers rows B + 1 to B + 43 and fails on B + 44,
    // leaving B + 43 rows in the model. A further 100 rows lie beyond the failing one.
    constexpr int kFailingRow = kBatch + 44;
    // The smallest 64-bit integer has no positive counterpart, so SQLite's abs() raises an error
    // on it. The CASE confines that to one row, and the view takes the name adm so that "all"
    // reads it like the table.
    testsupport::SqliteFile(database_).Exec(
        "CREATE TABLE nums (n INTEGER);" + testsupport::NumberedRowsSql("nums", "i", kBatch + 144) +
        "; CREATE VIEW adm AS SELECT CASE WHEN n = " + std::to_string(kFailingRow) +
        " THEN abs(-9223372036854775807 - 1) ELSE n END AS f_user FROM nums;");
    TForm1& form = ShowForm();
    uitest::ConnectAndShowAll(form);
    QAbstractItemModel& model = *form.DBGrid1->model();

    // The view calls fetchMore from inside Qt, where an exception must not pass through, so the
    // failure has to be kept and shown later.
    EXPECT_NO_THROW(model.fetchMore(QModelIndex()));
    QCoreApplication::processEvents();  // the error is shown once the fetch has returned

    ASSERT_EQ(boxes_.Seen().size(), 1u);
    EXPECT_EQ(boxes_.Seen().front().text, "integer overflow.");
    EXPECT_EQ(boxes_.Seen().front().icon, QMessageBox::Critical);
    EXPECT_EQ(model.rowCount(), kFailingRow - 1);
    // A failed reading counts as ended; otherwise the view would ask for more at the next scroll.
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
}

// An object whose event handler throws what it is given.
class ThrowingObject : public QObject {
public:
    explicit ThrowingObject(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
    // Returns true only if the thrower comes back, so a false from sendEvent means the exception
    // was caught on the way.
    bool event(QEvent*) override {
        thrower_();
        return true;
    }

private:
    std::function<void()> thrower_;
};

// The thrown int has no what() to show, so a fixed text takes its place, and it gains its final
// period like any other message.
TEST_F(FailureDialogTest, TheApplicationShowsAnythingThrownFromAnEventHandler) {
    const struct {
        const char* what;
        std::function<void()> thrower;
        QString shown;
    } cases[] = {
        {"a standard exception", [] { throw std::runtime_error("disk full"); }, "disk full."},
        {"anything else", [] { throw 42; }, QString(TApplication::kUnknownErrorText) + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowingObject object(c.thrower);
        const testsupport::AnsweredBoxes boxes;
        QEvent event(QEvent::User);

        EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event));

        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen().front().text, c.shown);
        EXPECT_EQ(boxes.Seen().front().icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.Seen().front().title, ExpectedTitle());
    }
}

}  // namespace
