// Long cells: a text of 50 MB shows its first line and the grid moves over it;
// a text longer than the grid's edit limit, or a blob, opens no editor however
// the user asks for one, and its value stays whole; a text at the limit edits
// whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "WindowTest.h"
#include "dbaccess/TZQuery.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/grid/DataSetModel.h"
#include "ui/grid/ShownCellText.h"
#include "ui/window/Unit1.h"

namespace {

constexpr int kHugeBytes = 50'000'000;
const QString kFirstLine = "first line";
const QChar kEllipsis(0x2026);
// The longest text the grid edits, as the README promises it: fixed here,
// so that the limit cannot move without a test noticing.
constexpr std::size_t kEditLimit = 32 * 1024;

using uitest::ConnectAndShowAll;

// adm with "before", the value of `sql`, "after".
void CreateAdmAround(const std::string& database, const std::string& sql) {
    testsupport::CreateSampleDatabase(database, {"before"});
    testsupport::SqliteFile(database).Exec("INSERT INTO adm (f_user) VALUES (" + sql +
                                           "); INSERT INTO adm (f_user) VALUES ('after')");
}

// A text of `bytes` '0's, from hex() of a zero blob.
std::string Zeros(std::size_t bytes) {
    return "substr(hex(zeroblob(" + std::to_string(bytes / 2 + 1) + ")), 1, " + std::to_string(bytes) + ")";
}

// The ways a user asks for an editor on the current cell.
struct EditRequest {
    const char* name;
    std::function<void(QTableView&)> ask;
};
const EditRequest kEditRequests[] = {
    {"double-click",
     [](QTableView& grid) {
         // As the window system delivers it: a click, then the second press as a double-click.
         const QPoint cell = grid.visualRect(grid.currentIndex()).center();
         QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell);
         QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell);
     }},
    {"F2", [](QTableView& grid) { QTest::keyClick(&grid, Qt::Key_F2); }},
    {"typing", [](QTableView& grid) { QTest::keyClicks(&grid, "x"); }},
};

// The line editor open on the grid, or null.
QLineEdit* OpenEditor(QTableView& grid) {
    for (QLineEdit* editor : grid.viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible()) return editor;
    return nullptr;
}

void MakeCurrent(QTableView& grid, int row, int column) {
    grid.setFocus(Qt::OtherFocusReason);
    grid.setCurrentIndex(grid.model()->index(row, column));
}

// Enter on the open editor; true once the grid has closed it.
bool Commit(QLineEdit* editor) {
    const QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    return QTest::qWaitFor([&] { return open.isNull() || !open->isVisible(); });
}

class HugeCellTest : public uitest::WindowTest {};

TEST_F(HugeCellTest, AFiftyMegabyteTextShowsItsFirstLineAndTheGridMovesOverIt) {
    // hex() of a zero blob is a text of '0's, twice the blob's size.
    CreateAdmAround(database_, "'" + kFirstLine.toStdString() + "' || char(10) || hex(zeroblob(" +
                                   std::to_string(kHugeBytes / 2) + "))");
    TForm1& form = ShowForm();
    QTableView& grid = *form.DBGrid1;
    const QAbstractItemModel& model = *grid.model();

    ConnectAndShowAll(form);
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
    EXPECT_EQ(form.zq1.Cell(1, 1).bytes.size(), static_cast<std::size_t>(kFirstLine.size() + 1 + kHugeBytes));
    const QString whole = model.data(huge, Qt::EditRole).toString();
    EXPECT_EQ(whole.size(), kFirstLine.size() + 1 + kHugeBytes);
    EXPECT_TRUE(whole.startsWith(kFirstLine + "\n0000"));
}

// Every way into an editor, Escape and Enter, and "all" again, on the three
// shapes of a huge cell: none opens an editor, none changes the value, and
// the grid goes on to the next cell.
TEST_F(HugeCellTest, NoEditorOpensOnAHugeTextOrBlobAndItsValueStaysWhole) {
    const struct {
        const char* shape;
        std::string sql;
        dbaccess::CellType type;
        QString shown;
        bool toolTip;
    } cases[] = {
        {"a short first line, then one long line", "'" + kFirstLine.toStdString() + "' || char(10) || " + Zeros(kHugeBytes),
         dbaccess::CellType::Text, kFirstLine + kEllipsis, true},
        {"a blob", "zeroblob(" + std::to_string(kHugeBytes) + ")", dbaccess::CellType::Blob, ui::DataSetModel::kBlobText,
         false},
        {"one line without a break", Zeros(kHugeBytes), dbaccess::CellType::Text,
         QString(ui::kShownCharacters, '0') + kEllipsis, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        testsupport::TempDir dir;
        const std::string database = dir.File("test.s3db");
        CreateAdmAround(database, c.sql);
        auto form = uitest::ShowForm(database);
        QTableView& grid = *form->DBGrid1;
        const QAbstractItemModel& model = *grid.model();
        ConnectAndShowAll(*form);
        ASSERT_EQ(model.rowCount(), 3);
        const std::size_t bytes = form->zq1.Cell(1, 1).bytes.size();
        EXPECT_GE(bytes, static_cast<std::size_t>(kHugeBytes));

        MakeCurrent(grid, 0, 1);
        QTest::keyClick(&grid, Qt::Key_Down);
        const QModelIndex huge = model.index(1, 1);
        ASSERT_EQ(grid.currentIndex(), huge);
        EXPECT_EQ(model.data(huge).toString(), c.shown);
        EXPECT_FALSE(model.flags(huge) & Qt::ItemIsEditable);
        EXPECT_EQ(!model.data(huge, Qt::ToolTipRole).toString().isEmpty(), c.toolTip);

        for (const EditRequest& request : kEditRequests) {
            request.ask(grid);
            QCoreApplication::processEvents();
            EXPECT_EQ(OpenEditor(grid), nullptr) << request.name;
            EXPECT_EQ(QApplication::focusWidget(), &grid) << request.name;
        }
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) QTest::keyClick(&grid, key);
        EXPECT_EQ(form->zq1.Cell(1, 1).type, c.type);
        EXPECT_EQ(form->zq1.Cell(1, 1).bytes.size(), bytes);
        EXPECT_FALSE(form->zq1.UpdatesPending());
        QTest::keyClick(&grid, Qt::Key_Down);
        EXPECT_EQ(grid.currentIndex(), model.index(2, 1)) << "the grid goes on";

        QTest::mouseClick(form->Button2, Qt::LeftButton);
        ASSERT_EQ(model.rowCount(), 3);
        EXPECT_EQ(model.data(model.index(1, 1)).toString(), c.shown);
        EXPECT_EQ(form->zq1.Cell(1, 1).bytes.size(), bytes);
    }
}

// One byte over the limit, no way of asking opens an editor and the tool tip
// says why; at the limit, each opens one holding the whole text, and Enter
// keeps it whole (a line editor would keep 32,767 characters by default).
TEST_F(HugeCellTest, ATextOverTheEditLimitOpensNoEditorAndOneAtTheLimitEditsWhole) {
    static_assert(kEditLimit > 32767, "the text at the limit must be longer than a line editor takes by default");
    CreateTable();
    testsupport::SqliteFile(database_).Exec("INSERT INTO adm (f_user) VALUES (" + Zeros(kEditLimit - 3) +
                                            " || 'end'), (" + Zeros(kEditLimit + 1 - 3) + " || 'end')");

    for (const EditRequest& request : kEditRequests) {
        SCOPED_TRACE(request.name);
        TForm1& form = ShowForm();
        QTableView& grid = *form.DBGrid1;
        const QAbstractItemModel& model = *grid.model();
        ConnectAndShowAll(form);
        ASSERT_EQ(model.rowCount(), 2);

        const QModelIndex over = model.index(1, 1);
        MakeCurrent(grid, 1, 1);
        request.ask(grid);
        QCoreApplication::processEvents();
        EXPECT_EQ(OpenEditor(grid), nullptr);
        const QString tip = model.data(over, Qt::ToolTipRole).toString();
        EXPECT_TRUE(tip.contains(QLocale().toString(static_cast<qulonglong>(kEditLimit + 1)))) << tip.toStdString();
        EXPECT_FALSE(form.zq1.UpdatesPending());
        EXPECT_EQ(form.zq1.Cell(1, 1).bytes.size(), kEditLimit + 1);

        MakeCurrent(grid, 0, 1);
        EXPECT_FALSE(model.data(model.index(0, 1), Qt::ToolTipRole).isValid()) << "nothing to explain";
        request.ask(grid);
        QLineEdit* editor = OpenEditor(grid);
        ASSERT_NE(editor, nullptr);
        const bool typed = std::string(request.name) == "typing";
        if (!typed) {
            EXPECT_EQ(editor->text().size(), static_cast<qsizetype>(kEditLimit));
        }
        ASSERT_TRUE(Commit(editor));
        const std::string_view value = form.zq1.Cell(0, 1).bytes;
        if (typed) {
            EXPECT_EQ(value, "x") << "typing replaces the text";
        } else {  // unchanged
            EXPECT_EQ(value.size(), kEditLimit);
            EXPECT_TRUE(value.ends_with("0end"));
        }
    }
    EXPECT_TRUE(boxes_.Seen().empty());
}

}  // namespace
