// The grid's cell editor, opened with F2 or by typing: named by the cell it
// edits, and ringed like every other focused control (at least 3:1 against
// what lies inside and outside it, at least two pixels thick on every side,
// clear of the text), in the light palette and in a dark one.
#include <gtest/gtest.h>

#include <string>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTableView>
#include <QtTest/QTest>

#include "AccessibleEventLog.h"
#include "DarkPalette.h"
#include "UiTestHelpers.h"
#include "WindowTest.h"
#include "ui/accessibility/VisibleFocusStyle.h"
#include "ui/window/Unit1.h"

namespace {

class CellEditorTest : public uitest::WindowTest {
protected:
    CellEditorTest() { CreateTable({"a", "b", "c"}); }

    // A new window after "Connect" and "all".
    TForm1& ShowRows() {
        TForm1& form = ShowForm();
        uitest::ConnectAndShowAll(form);
        return form;
    }

    // The editor F2 opens on a cell, with the grid focused as a user has it.
    QWidget* OpenEditor(int row, int column) {
        QTableView& grid = *form_->DBGrid1;
        grid.setFocus(Qt::TabFocusReason);
        grid.setCurrentIndex(grid.model()->index(row, column));
        QTest::keyClick(&grid, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        if (editor == &grid || !editor) {
            ADD_FAILURE() << "no editor opened";
            return nullptr;
        }
        QCoreApplication::processEvents();
        return editor;
    }
};

TEST_F(CellEditorTest, TheEditorIsNamedByTheColumnAndRowOfItsCell) {
    ShowRows();
    const struct {
        int row, column;
        const char* name;
    } cells[] = {{1, 1, "f_user, row 2"}, {2, 0, "id, row 3"}};
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        uitest::AccessibleEventLog log;
        QWidget* editor = OpenEditor(cell.row, cell.column);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(editor)->text(QAccessible::Name), cell.name);
        // As an assistive technology is told of it when it takes the focus.
        const std::vector<uitest::SeenAccessibleEvent> focus = log.OfType(QAccessible::Focus);
        ASSERT_FALSE(focus.empty());
        EXPECT_EQ(focus.back().object, editor);
        EXPECT_EQ(focus.back().name, cell.name);
        const QPointer<QWidget> open(editor);
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); })) << "the editor stayed open";
    }
}

// From the middle of one side of `box` inward: how many pixels in a row have
// the colour of the outermost one, that colour, the one inside them and the
// one just outside the box.
struct Side {
    int thickness = 0;
    QColor ink, inside, outside;
};

Side MeasureSide(const QImage& image, const QRect& box, QPoint edge, QPoint inward) {
    Side side;
    const QRgb ink = image.pixel(edge);
    QPoint at = edge;
    while (box.contains(at) && image.pixel(at) == ink) {
        ++side.thickness;
        at += inward;
    }
    side.ink = QColor::fromRgb(ink);
    side.inside = QColor::fromRgb(box.contains(at) ? image.pixel(at) : ink);
    side.outside = QColor::fromRgb(image.pixel(edge - inward));
    return side;
}

TEST_F(CellEditorTest, TheEditorHasARingOfAtLeastThreeToOneAndTwoPixelsOnEverySide) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        TForm1& form = ShowRows();
        if (dark) form.setPalette(uitest::DarkPalette());
        QWidget* editor = OpenEditor(1, 1);
        ASSERT_NE(editor, nullptr);
        const QImage image = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect box(editor->mapTo(&form, QPoint(0, 0)), editor->size());
        const QPoint middle = box.center();
        const struct {
            const char* name;
            QPoint edge, inward;
        } sides[] = {
            {"top", {middle.x(), box.top()}, {0, 1}},
            {"bottom", {middle.x(), box.bottom()}, {0, -1}},
            {"left", {box.left(), middle.y()}, {1, 0}},
            {"right", {box.right(), middle.y()}, {-1, 0}},
        };
        QRect insideRing = box;
        for (const auto& where : sides) {
            SCOPED_TRACE(where.name);
            const Side side = MeasureSide(image, box, where.edge, where.inward);
            insideRing.adjust(where.inward.x() > 0 ? side.thickness : 0, where.inward.y() > 0 ? side.thickness : 0,
                              where.inward.x() < 0 ? -side.thickness : 0, where.inward.y() < 0 ? -side.thickness : 0);
            EXPECT_GE(side.thickness, 2);
            EXPECT_GE(ui::ContrastRatio(side.ink, side.inside), 3.0) << side.ink.name().toStdString() << " inside "
                                                                      << side.inside.name().toStdString();
            EXPECT_GE(ui::ContrastRatio(side.ink, side.outside), 3.0) << side.ink.name().toStdString() << " outside "
                                                                       << side.outside.name().toStdString();
        }
        // The text and its selection start clear of the ring: a line of the
        // editor's background just inside it on the left and on the right
        // (the text's height leaves no room above and below).
        const QRgb background = image.pixel(insideRing.topLeft());
        int touching = 0;
        for (int y = insideRing.top(); y <= insideRing.bottom(); ++y)
            touching += (image.pixel(insideRing.left(), y) != background) + (image.pixel(insideRing.right(), y) != background);
        EXPECT_EQ(touching, 0) << "pixels just inside the ring that are not the editor's background";
        // Solid all round, corners included.
        const QRgb ink = image.pixel(box.topLeft());
        int off = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            off += (image.pixel(x, box.top()) != ink) + (image.pixel(x, box.bottom()) != ink);
        for (int y = box.top(); y <= box.bottom(); ++y)
            off += (image.pixel(box.left(), y) != ink) + (image.pixel(box.right(), y) != ink);
        EXPECT_EQ(off, 0) << "pixels of the ring's outer edge in another colour";
    }
}

}  // namespace
