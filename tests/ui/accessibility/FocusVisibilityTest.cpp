// The keyboard focus can be seen: the focused button, the current cell of the
// focused grid and the focused empty grid each get a ring of at least 3:1
// contrast against what lies around it and against the same pixels
// unfocused, in the light palette and in a dark one.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "DarkPalette.h"
#include "FocusContrast.h"
#include "UiTestHelpers.h"
#include "WindowTest.h"
#include "support/SampleDatabase.h"
#include "support/TempDir.h"
#include "ui/accessibility/VisibleFocusStyle.h"
#include "ui/window/Unit1.h"

namespace {

// A scene sets the focus on its target and tells where the target lies in
// the window.
using Scene = std::function<QRect(TForm1&)>;

QRect InWindow(TForm1& form, QWidget& widget, const QRect& rect) {
    return {widget.mapTo(&form, rect.topLeft()), rect.size()};
}

QRect CurrentCell(TForm1& form) {
    QTableView& grid = *form.DBGrid1;
    return InWindow(form, *grid.viewport(), grid.visualRect(grid.currentIndex()));
}

void EnterGrid(TForm1& form) {
    form.Button1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.Button1, Qt::Key_Tab);
    QCoreApplication::processEvents();
}

struct FocusCase {
    const char* name;
    bool filledGrid;
    Scene focus;
};

const FocusCase kCases[] = {
    {"a button", false,
     [](TForm1& form) {
         form.Button1->setFocus(Qt::MouseFocusReason);  // the ring shows for a click as well as for Tab
         return form.Button1->geometry();
     }},
    {"the empty grid", false,
     [](TForm1& form) {
         form.DBGrid1->setFocus(Qt::TabFocusReason);
         return InWindow(form, *form.DBGrid1->viewport(), form.DBGrid1->viewport()->rect());
     }},
    {"the current cell on entering the grid", true,
     [](TForm1& form) {
         EnterGrid(form);
         return CurrentCell(form);
     }},
    {"a selected current cell", true,
     [](TForm1& form) {
         EnterGrid(form);
         QTest::keyClick(form.DBGrid1, Qt::Key_Down);
         return CurrentCell(form);
     }},
    {"the current cell after Ctrl+End", true,
     [](TForm1& form) {
         EnterGrid(form);
         QTest::keyClick(form.DBGrid1, Qt::Key_End, Qt::ControlModifier);
         return CurrentCell(form);
     }},
};

constexpr int kThinnestRing = 2;

class FocusVisibilityTest : public uitest::WindowTest {};

TEST_F(FocusVisibilityTest, TheFocusRingHasAtLeastThreeToOneContrastInTheLightAndTheDarkPalette) {
    for (const bool dark : {false, true}) {
        for (const FocusCase& scene : kCases) {
            SCOPED_TRACE(std::string(dark ? "dark: " : "light: ") + scene.name);
            testsupport::TempDir dir;
            const std::string database = dir.File("test.s3db");
            testsupport::CreateSampleDatabase(database, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
            auto form = uitest::ShowForm(database);
            if (dark) form->setPalette(uitest::DarkPalette());
            if (scene.filledGrid) uitest::ConnectAndShowAll(*form);
            const QRect target = scene.focus(*form);
            const QImage focused = form->grab().toImage();
            form->Button12->setFocus(Qt::TabFocusReason);  // far from every target
            const QImage unfocused = form->grab().toImage();

            const uitest::RingContrast ring = uitest::MeasureRing(focused, unfocused, target.adjusted(-2, -2, 2, 2));
            EXPECT_GE(ring.pixels, target.width() + target.height()) << "a ring round the target";
            EXPECT_GE(ring.againstSurroundings, 3.0) << "ink " << ring.ink.name().toStdString();
            EXPECT_GE(ring.againstUnfocused, 3.0) << "ink " << ring.ink.name().toStdString();
            // Two pixels at least on every side: a thinner line is easily missed.
            EXPECT_GE(ring.top, kThinnestRing) << "top";
            EXPECT_GE(ring.bottom, kThinnestRing) << "bottom";
            EXPECT_GE(ring.left, kThinnestRing) << "left";
            EXPECT_GE(ring.right, kThinnestRing) << "right";
        }
    }
}

TEST_F(FocusVisibilityTest, ContrastRatiosAreWcagsAndTheInkIsTheBestOfThePalettes) {
    const struct {
        QColor a, b;
        double ratio;
    } ratios[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(0x30, 0x8c, 0xc6), Qt::black, 5.69},
    };
    for (const auto& pair : ratios) {
        EXPECT_NEAR(ui::ContrastRatio(pair.a, pair.b), pair.ratio, 0.01);
        EXPECT_NEAR(ui::ContrastRatio(pair.b, pair.a), pair.ratio, 0.01);
    }
    const QPalette light = QApplication::palette();
    const QPalette dark = uitest::DarkPalette();
    EXPECT_EQ(ui::FocusRingColour(light, {light.color(QPalette::Base)}), light.color(QPalette::Text));
    EXPECT_EQ(ui::FocusRingColour(dark, {dark.color(QPalette::Base), dark.color(QPalette::Highlight)}),
              dark.color(QPalette::Text));
    // Against mid grey only black does well enough.
    EXPECT_EQ(ui::FocusRingColour(dark, {QColor(0x90, 0x90, 0x90)}), QColor(Qt::black));
}

// Between a dark and a light background no ink reaches 4.5:1 against both
// (black and white manage about 1.6:1 against one of them): the ink is the
// one whose weaker contrast is the higher, whichever place it has in the list.
TEST_F(FocusVisibilityTest, WhereNoInkReadsWellTheOneWithTheBestWeakestContrastIsChosen) {
    const QColor darkGrey(0x33, 0x33, 0x33), lightGrey(0xcc, 0xcc, 0xcc);
    const QColor midGrey(0x80, 0x80, 0x80);  // about 3.2:1 and 2.5:1
    const QColor dim(0x55, 0x55, 0x55);      // about 1.7:1 against the dark one
    const QColor pale(0x99, 0x99, 0x99);     // about 1.8:1 against the light one
    const struct {
        const char* best;
        QColor text, windowText, buttonText;
    } cases[] = {
        {"text", midGrey, dim, pale},
        {"window text", dim, midGrey, pale},
        {"button text", pale, dim, midGrey},
    };
    for (const auto& c : cases) {
        QPalette palette;
        palette.setColor(QPalette::Text, c.text);
        palette.setColor(QPalette::WindowText, c.windowText);
        palette.setColor(QPalette::ButtonText, c.buttonText);
        EXPECT_EQ(ui::FocusRingColour(palette, {darkGrey, lightGrey}).name().toStdString(), midGrey.name().toStdString())
            << "the best: " << c.best;
    }
}

}  // namespace
