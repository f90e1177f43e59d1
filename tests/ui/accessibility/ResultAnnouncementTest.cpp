// What a screen reader hears of the commands: each one's result once, as a
// notification, and none of the progress label's counts on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAccessible>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "AccessibleEventLog.h"
#include "UiTestHelpers.h"
#include "WindowTest.h"
#include "dbaccess/TZQuery.h"
#include "support/FaultVfs.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/window/Unit1.h"

namespace {

using uitest::AccessibleEventLog;
using uitest::SeenAccessibleEvent;

// The names of the notifications told showing, in order.
std::vector<QString> Notifications(const AccessibleEventLog& log) {
    std::vector<QString> said;
    for (const SeenAccessibleEvent& event : log.OfType(QAccessible::ObjectShow))
        if (event.role == QAccessible::Notification) said.push_back(event.name);
    return said;
}

// The window's notification as an assistive technology finds it in the tree.
QAccessibleInterface* NotificationOf(TForm1& form) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    for (int i = 0; i < window->childCount(); ++i)
        if (window->child(i)->role() == QAccessible::Notification) return window->child(i);
    return nullptr;
}

int NameChangesOf(const AccessibleEventLog& log, const QObject* object) {
    int changes = 0;
    for (const SeenAccessibleEvent& event : log.OfType(QAccessible::NameChanged))
        if (event.object == object) ++changes;
    return changes;
}

class ResultAnnouncementTest : public uitest::WindowTest {};

struct CommandCase {
    const char* name;
    bool withTable;
    std::vector<std::string> rows;
    QPushButton* TForm1::*button;
    QString said;  // empty: nothing is said, an error box tells instead
};

TEST_F(ResultAnnouncementTest, EachCommandSaysItsResultOnceOrNothingAfterAnError) {
    const CommandCase cases[] = {
        {"Connect", true, {}, &TForm1::Button3, "Database set to test.s3db"},
        {"insert 50", true, {}, &TForm1::Button1, "OK"},
        {"all on three rows", true, {"a", "b", "c"}, &TForm1::Button2, "3 rows"},
        {"all on one row", true, {"a"}, &TForm1::Button2, "1 row"},
        {"all on no rows", true, {}, &TForm1::Button2, "No rows"},
        {"clear data", true, {"a", "b"}, &TForm1::Button12, "All rows deleted"},
        {"all without the table", false, {}, &TForm1::Button2, ""},
        {"insert 50 without the table", false, {}, &TForm1::Button1, ""},
    };
    for (const CommandCase& command : cases) {
        SCOPED_TRACE(command.name);
        testsupport::TempDir dir;
        const std::string database = dir.File("test.s3db");
        if (command.withTable)
            testsupport::CreateSampleDatabase(database, command.rows);
        else
            testsupport::SqliteFile(database).Exec("CREATE TABLE other (x)");
        auto form = uitest::ShowForm(database);
        const testsupport::AnsweredBoxes boxes;
        QTest::mouseClick(form->Button3, Qt::LeftButton);  // "Connect" first, as a user would
        AccessibleEventLog log;

        QTest::mouseClick(form.get()->*command.button, Qt::LeftButton);

        const std::vector<QString> expected =
            command.said.isEmpty() ? std::vector<QString>{} : std::vector<QString>{command.said};
        EXPECT_EQ(Notifications(log), expected);
        EXPECT_EQ(boxes.Seen().size(), command.said.isEmpty() ? 1u : 0u) << (boxes.Seen().empty() ? std::string() : boxes.Seen().front().text.toStdString());
        QAccessibleInterface* notification = NotificationOf(*form);
        ASSERT_NE(notification, nullptr);
        EXPECT_EQ(notification->text(QAccessible::Name), command.said);
        EXPECT_EQ(bool(notification->state().invisible), command.said.isEmpty());
    }
}

// Label2 counts to 50 in a few milliseconds: one name change per count
// would flood the bus with events nobody can follow.
TEST_F(ResultAnnouncementTest, InsertFiftyChangesLabel2sNameTwiceAtMostEndingWithOK) {
    CreateTable();
    TForm1& form = ShowForm();
    AccessibleEventLog log;

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    EXPECT_LE(NameChangesOf(log, form.Label2), 2);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.Label2)->text(QAccessible::Name), "OK");
    EXPECT_EQ(form.Label2->text(), "OK");
    EXPECT_EQ(Notifications(log), std::vector<QString>{"OK"});
}

// A result stays in the tree until the next command starts; a command that
// fails leaves no old result looking like its own.
TEST_F(ResultAnnouncementTest, TheNextCommandWithdrawsTheLastResult) {
    CreateTable({"a"});
    TForm1& form = ShowForm();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    ASSERT_EQ(NotificationOf(form)->text(QAccessible::Name), "1 row");

    testsupport::SqliteFile(database_).Exec("DROP TABLE adm");
    AccessibleEventLog log;
    QTest::mouseClick(form.Button2, Qt::LeftButton);

    int withdrawn = 0;
    for (const SeenAccessibleEvent& event : log.OfType(QAccessible::ObjectHide))
        if (event.role == QAccessible::Notification) ++withdrawn;
    EXPECT_EQ(withdrawn, 1);
    EXPECT_TRUE(Notifications(log).empty());
    EXPECT_TRUE(NotificationOf(form)->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(NotificationOf(form)->state().invisible);
    EXPECT_EQ(boxes_.Seen().size(), 1u);
}

// With more rows than the first screen asks for, the rest are read while
// the window is idle: the count is said once they are all in, not before.
TEST_F(ResultAnnouncementTest, AllSaysTheTrueRowCountOnceTheIdleReadingEnds) {
    constexpr int kRows = 5000;
    testsupport::CreateNumberedSampleDatabase(database_, kRows);
    TForm1& form = ShowForm();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    AccessibleEventLog log;

    QTest::mouseClick(form.Button2, Qt::LeftButton);
    ASSERT_LT(form.DBGrid1->model()->rowCount(), kRows) << "the reading goes on after the click";
    EXPECT_TRUE(Notifications(log).empty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !Notifications(log).empty(); }, 60000));
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(Notifications(log), std::vector<QString>{QString("%1 rows").arg(QLocale().toString(kRows))});
    EXPECT_EQ(form.DBGrid1->model()->rowCount(), kRows);
    EXPECT_TRUE(boxes_.Seen().empty());
}

// A reading that fails part way says its error, never a count of rows the
// table does not have.
TEST_F(ResultAnnouncementTest, AReadingThatFailsPartWaySaysItsErrorAndNoCount) {
    using testsupport::FaultVfs;
    constexpr int kRows = 5000;
    testsupport::CreateNumberedSampleDatabase(database_, kRows);
    TForm1& form = ShowForm();
    FaultVfs::Register();
    form.ZConnection1.SetVfs(FaultVfs::kName);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    AccessibleEventLog log;

    QTest::mouseClick(form.Button2, Qt::LeftButton);
    ASSERT_LT(form.DBGrid1->model()->rowCount(), kRows) << "the reading goes on after the click";
    // A few pages on: rows are read in the same slice before the failure.
    FaultVfs::FailAt(testsupport::FileOp::Read, 3, testsupport::Persistence::FromThenOn);
    const bool failed = QTest::qWaitFor([&] { return !boxes_.Seen().empty(); }, 60000);
    FaultVfs::Disarm();
    ASSERT_TRUE(failed) << "the reading never failed";
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    EXPECT_GT(form.DBGrid1->model()->rowCount(), static_cast<int>(dbaccess::TZQuery::kFetchBatch));
    EXPECT_LT(form.DBGrid1->model()->rowCount(), kRows);
    EXPECT_TRUE(Notifications(log).empty()) << Notifications(log).front().toStdString();
    EXPECT_EQ(boxes_.Seen().size(), 1u);
}

}  // namespace
