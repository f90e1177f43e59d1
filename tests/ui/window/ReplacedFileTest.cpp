// Another program, a process of its own, renames a new file over test.s3db
// while the window has it open, in both journal modes: "all" and "clear
// data" say so in the error display, write nothing and leave no row of the
// old file in the grid; the next "all" shows the new file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "WindowTest.h"
#include "dbaccess/DatabaseError.h"
#include "support/OtherProgram.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"

namespace {

using Strings = std::vector<std::string>;

class ReplacedFileTest : public uitest::WindowTest {};

TEST_F(ReplacedFileTest, AllAndClearDataSayTheFileWasReplacedAndTheNextAllShowsTheNewFile) {
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        const std::string path = dir_.File(std::string("replaced-") + journal + ".s3db");
        testsupport::CreateSampleDatabase(path, {"old 1", "old 2"});
        testsupport::SqliteFile(path).Exec(std::string("PRAGMA journal_mode=") + journal);
        form_ = uitest::ShowForm(path);
        TForm1& form = *form_;
        const testsupport::AnsweredBoxes boxes;
        const QAbstractItemModel& rows = *form.DBGrid1->model();
        const QString moved = QString::fromStdString(dbaccess::FileMovedMessage(path)) + ".";

        QTest::mouseClick(form.Button3, Qt::LeftButton);   // "Connect" to this case's file
        QTest::mouseClick(form.Button12, Qt::LeftButton);  // "clear data": the connection writes
        QTest::mouseClick(form.Button1, Qt::LeftButton);   // "insert 50"
        QTest::mouseClick(form.Button2, Qt::LeftButton);   // "all"
        ASSERT_TRUE(boxes.Seen().empty()) << boxes.Seen().front().text.toStdString();
        ASSERT_EQ(rows.rowCount(), 50);

        for (QPushButton* command : {form.Button2, form.Button12}) {
            SCOPED_TRACE(command->text().toStdString());
            ASSERT_EQ(testsupport::RunOtherProgram(DBTEST_OTHER_PROGRAM, path, {"replace:3"}), "");
            const std::size_t seen = boxes.Seen().size();
            QTest::mouseClick(command, Qt::LeftButton);
            ASSERT_EQ(boxes.Seen().size(), seen + 1);
            EXPECT_EQ(boxes.Seen().back().text, moved);
            EXPECT_EQ(rows.rowCount(), 0) << "the grid shows rows of a file no longer at the path";
            EXPECT_EQ(testsupport::SqliteFile(path).Column("SELECT f_user FROM adm ORDER BY rowid"),
                      (Strings{"other 1", "other 2", "other 3"}));

            QTest::mouseClick(form.Button2, Qt::LeftButton);
            EXPECT_EQ(boxes.Seen().size(), seen + 1) << "the next \"all\" failed too";
            EXPECT_EQ(rows.rowCount(), 3);
        }
        form_.reset();
    }
}

}  // namespace
