// Takes the screenshots that tools/a11y/focus-contrast.py measures: for the
// light and a dark palette, each focus indicator (a button's ring, the empty
// grid's ring, the current cell's ring unselected and selected) and the row
// indicator's current-row triangle, each drawn with and without it.
//   focus_screenshots DATABASE OUT_DIR [--toolkit-style]
// Writes PALETTE-SCENE-with.png, PALETTE-SCENE-without.png and
// PALETTE-SCENE.region ("x y width height" of the scene in the pictures).
// --toolkit-style draws with the toolkit's own style, for comparison.
// tools/a11y/focus-contrast.sh runs it on a virtual display.
#include <functional>
#include <iostream>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTableView>
#include <QTextStream>
#include <QtTest/QTest>

#include "DarkPalette.h"
#include "support/AnsweredBoxes.h"
#include "ui/window/TApplication.h"
#include "ui/window/Unit1.h"

namespace {

struct Scene {
    const char* name;
    bool filledGrid;
    // Shows the scene with its indicator and returns where it lies in the window.
    std::function<QRect(TForm1&)> with;
    // Shows the same scene without it.
    std::function<void(TForm1&)> without;
};

QRect InWindow(TForm1& form, QWidget& widget, const QRect& rect) {
    return {widget.mapTo(&form, rect.topLeft()), rect.size()};
}

void EnterGrid(TForm1& form) {
    form.Button1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.Button1, Qt::Key_Tab);
}

QRect CurrentCell(TForm1& form) {
    QTableView& grid = *form.DBGrid1;
    return InWindow(form, *grid.viewport(), grid.visualRect(grid.currentIndex()));
}

void FocusElsewhere(TForm1& form) { form.Button12->setFocus(Qt::TabFocusReason); }

const Scene kScenes[] = {
    {"button", false,
     [](TForm1& form) {
         // With the Tab key, which the toolkit's own style needs to show any focus.
         form.Button3->setFocus(Qt::TabFocusReason);
         QTest::keyClick(form.Button3, Qt::Key_Tab);  // "Connect" -> "insert 50"
         return form.Button1->geometry();
     },
     FocusElsewhere},
    {"empty-grid", false,
     [](TForm1& form) {
         form.DBGrid1->setFocus(Qt::TabFocusReason);
         return InWindow(form, *form.DBGrid1->viewport(), form.DBGrid1->viewport()->rect());
     },
     FocusElsewhere},
    {"current-cell", true,
     [](TForm1& form) {
         EnterGrid(form);
         return CurrentCell(form);
     },
     FocusElsewhere},
    {"selected-current-cell", true,
     [](TForm1& form) {
         EnterGrid(form);
         QTest::keyClick(form.DBGrid1, Qt::Key_Down);
         return CurrentCell(form);
     },
     FocusElsewhere},
    {"current-row-mark", true,
     [](TForm1& form) {
         QTableView& grid = *form.DBGrid1;
         grid.setCurrentIndex(grid.model()->index(2, 1));
         QHeaderView& rows = *grid.verticalHeader();
         const QRect section(0, rows.sectionViewportPosition(2), rows.width(), rows.sectionSize(2));
         return InWindow(form, *rows.viewport(), section);
     },
     [](TForm1& form) { form.DBGrid1->setCurrentIndex(form.DBGrid1->model()->index(4, 1)); }},
};

QImage Screenshot(TForm1& form) {
    QTest::qWait(150);  // painted and on the screen
    return form.screen()->grabWindow(form.winId()).toImage();
}

bool WriteRegion(const QString& path, const QRect& region) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    QTextStream(&file) << region.x() << ' ' << region.y() << ' ' << region.width() << ' ' << region.height() << '\n';
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool toolkitStyle = arguments.contains(QStringLiteral("--toolkit-style"));
    QStringList positional = arguments.mid(1);
    positional.removeAll(QStringLiteral("--toolkit-style"));
    if (positional.size() != 2) {
        std::cerr << "usage: focus_screenshots DATABASE OUT_DIR [--toolkit-style]\n";
        return 2;
    }
    const QString database = positional[0];
    const QDir out(positional[1]);

    // A failing command's message box is answered, and ends the run below.
    QString failure;
    const testsupport::AnsweredBoxes boxes([&failure](const testsupport::SeenBox& box) { failure = box.text; });

    for (const bool dark : {false, true}) {
        for (const Scene& scene : kScenes) {
            TForm1 form(database.toStdString());
            if (toolkitStyle) {
                // What the toolkit alone draws: the program's style taken off again.
                auto* wrapping = qobject_cast<QProxyStyle*>(QApplication::style());
                QApplication::setStyle(QStyleFactory::create(wrapping ? wrapping->baseStyle()->name() : "Fusion"));
            }
            if (dark) form.setPalette(uitest::DarkPalette());
            form.show();
            form.activateWindow();
            if (!QTest::qWaitForWindowActive(&form)) {
                std::cerr << "the window never became active\n";
                return 1;
            }
            if (scene.filledGrid) {
                QTest::mouseClick(form.Button1, Qt::LeftButton);  // "insert 50"
                QTest::mouseClick(form.Button2, Qt::LeftButton);  // "all"
            }
            const QString stem = out.filePath(QString("%1-%2").arg(dark ? "dark" : "light", scene.name));
            const QRect region = scene.with(form);
            const QImage with = Screenshot(form);
            scene.without(form);
            const QImage without = Screenshot(form);
            if (!failure.isEmpty()) {
                std::cerr << "a command failed: " << failure.toStdString() << '\n';
                return 1;
            }
            if (!with.save(stem + "-with.png") || !without.save(stem + "-without.png") ||
                !WriteRegion(stem + ".region", region)) {
                std::cerr << "cannot write " << stem.toStdString() << '\n';
                return 1;
            }
        }
    }
    return 0;
}
