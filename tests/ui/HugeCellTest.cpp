// A text cell of 50 MB: the grid shows its first line and moves over it like
// over any other cell; the whole text stays in the query and in the edit role.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/ShownCellText.h"
#include "ui/Unit1.h"

namespace {

constexpr int kHugeBytes = 50'000'000;
const QString kFirstLine = "first line";

TEST(HugeCellTest, AFiftyMegabyteTextShowsItsFirstLineAndTheGridMovesOverIt) {
    testsupport::TempDir dir;
    const std::string database = dir.File("test.s3db");
    uitest::CreateAdmTable(database, {"before"});
    // hex() of a zero blob is a text of '0's, twice the blob's size.
    testsupport::SqliteFile(database).Exec("INSERT INTO adm (f_user) VALUES ('" + kFirstLine.toStdString() +
                                           "' || char(10) || hex(zeroblob(" + std::to_string(kHugeBytes / 2) +
                                           "))); INSERT INTO adm (f_user) VALUES ('after')");
    auto form = uitest::ShowForm(database);
    QTableView& grid = *form->DBGrid1;
    const QAbstractItemModel& model = *grid.model();

    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    ASSERT_EQ(model.rowCount(), 3);
    const QModelIndex huge = model.index(1, 1);

    const QString shown = model.data(huge, Qt::DisplayRole).toString();
    EXPECT_EQ(shown, kFirstLine + QChar(0x2026));
    EXPECT_LE(shown.size(), ui::kShownCharacters + 1);
    // Moving over the cell paints it several times.
    grid.setFocus(Qt::OtherFocusReason);
    grid.setCurrentIndex(model.index(0, 1));
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right}) {
        QTest::keyClick(&grid, key);
        grid.viewport()->repaint();
    }
    EXPECT_EQ(grid.currentIndex(), huge);

    // The whole value stays: in the query and for an editor.
    EXPECT_EQ(form->zq1.Cell(1, 1).bytes.size(), static_cast<std::size_t>(kFirstLine.size() + 1 + kHugeBytes));
    const QString whole = model.data(huge, Qt::EditRole).toString();
    EXPECT_EQ(whole.size(), kFirstLine.size() + 1 + kHugeBytes);
    EXPECT_TRUE(whole.startsWith(kFirstLine + "\n0000"));
}

// The grid's editor holds a long text whole, so that committing it unchanged
// keeps the value (a line editor keeps 32,767 characters by default).
TEST(HugeCellTest, AnEditorOpenedOnALongTextHoldsItWhole) {
    testsupport::TempDir dir;
    const std::string database = dir.File("test.s3db");
    uitest::CreateAdmTable(database);
    testsupport::SqliteFile(database).Exec("INSERT INTO adm (f_user) VALUES (hex(zeroblob(40000)) || 'end')");
    auto form = uitest::ShowForm(database);
    QTableView& grid = *form->DBGrid1;
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QTest::mouseClick(form->Button2, Qt::LeftButton);

    grid.setFocus(Qt::OtherFocusReason);
    grid.setCurrentIndex(grid.model()->index(0, 1));
    QTest::keyClick(&grid, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, &grid) << "no editor opened";
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &grid; }));

    EXPECT_EQ(form->zq1.Cell(0, 1).bytes.size(), 80003u);
    EXPECT_TRUE(form->zq1.Cell(0, 1).bytes.ends_with("end"));
}

}  // namespace
