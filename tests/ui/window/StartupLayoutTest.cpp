// The window as it first appears: the stored layout, an empty grid, and no
// database touched.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "WindowTest.h"
#include "dbaccess/StoredSettings.h"
#include "ui/window/TApplication.h"
#include "ui/window/Unit1.h"

namespace {

// Buttons and labels each declare their own text(), with no shared base to call it through, so the
// widget is cast to each in turn. Any other widget gives a null QString, which compares equal to
// "", the caption expected in the DBGrid1 row.
QString Caption(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    return QString();
}

class StartupTest : public uitest::WindowTest {};

// The program's icon comes once the window has painted, and then it is the
// whole icon, at its largest size too.
TEST_F(StartupTest, TheIconIsSetOnceTheWindowHasFirstPainted) {
    // The application icon is shared by the whole process, so it is cleared first; one left by an
    // earlier test would make the isNull() check below fail.
    QApplication::setWindowIcon(QIcon());
    TForm1 form(database_);
    // Must come before show(), so that the first paint cannot happen before the icon is waiting
    // for it. That is why the form is built here and not by ShowForm().
    TApplication::SetIconAfterFirstPaint(form);
    ASSERT_TRUE(QApplication::windowIcon().isNull());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); })) << "no icon after the first paint";
    EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(256, 256)));
    // A window without an icon of its own reports the application's, so this holds either way.
    EXPECT_FALSE(form.windowIcon().isNull());
}

TEST_F(StartupTest, WindowShowsTheStoredLayoutAnEmptyGridAndTouchesNoDatabase) {
    TForm1& form = ShowForm();

    EXPECT_EQ(form.windowTitle(), "Form1");
    // The expected size includes the window frame; geometry() would give the client area alone.
    EXPECT_EQ(form.frameGeometry(), QRect(192, 107, 696, 480));
    // This is the family asked for, whether or not it is installed; QFontInfo below tells which
    // one is really used.
    EXPECT_EQ(form.font().families().value(0), "MS Sans Serif");
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.Label2->font().pixelSize(), 32);
    EXPECT_EQ(form.DBGrid1->horizontalHeader()->font().pixelSize(), 11);
    // Where the stored face is missing, the platform's sans-serif face stands in.
    const QStringList sansFaces = {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "DejaVu Sans", "Liberation Sans",
                                   "Arial"};
    for (const QWidget* text : {static_cast<const QWidget*>(&form), static_cast<const QWidget*>(form.Label2),
                                static_cast<const QWidget*>(form.Button1),
                                static_cast<const QWidget*>(form.DBGrid1->horizontalHeader())})
        EXPECT_TRUE(sansFaces.contains(QFontInfo(text->font()).family()))
            << text->objectName().toStdString() << ": " << QFontInfo(text->font()).family().toStdString();

    struct Control {
        const char* name;
        QWidget* widget;
        QRect stored;
        const char* caption;
        // When true, only the top left corner of stored is compared: for Label2 that is 216,88,
        // and its 96 by 37 goes unchecked.
        bool sizesToText;
    };
    const Control controls[] = {
        {"Label1", form.Label1, {512, 24, 32, 13}, "Label1", true},
        {"Label2", form.Label2, {216, 88, 96, 37}, "Label2", true},
        {"Button1", form.Button1, {200, 48, 75, 25}, "insert 50", false},
        {"DBGrid1", form.DBGrid1, {128, 152, 320, 120}, "", false},
        {"Button2", form.Button2, {280, 48, 75, 25}, "all", false},
        {"Button12", form.Button12, {280, 16, 75, 25}, "clear data", false},
        {"Button3", form.Button3, {200, 16, 75, 25}, "Connect", false},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        EXPECT_EQ(control.widget->objectName(), control.name);
        EXPECT_EQ(Caption(control.widget), control.caption);
        EXPECT_TRUE(control.widget->isVisible());
        if (control.sizesToText) {
            // Labels keep their stored place and take the size of their text.
            EXPECT_EQ(control.widget->pos(), control.stored.topLeft());
            // The size hint follows the font in use, so it still matches when another face stands
            // in.
            EXPECT_EQ(control.widget->size(), control.widget->sizeHint());
        } else {
            EXPECT_EQ(control.widget->geometry(), control.stored);
        }
    }

    // Tab walks the controls in their stored order and wraps around; Tab in
    // the grid leaves it rather than moving between cells.
    form.Button1->setFocus(Qt::OtherFocusReason);
    std::vector<QString> visited;
    // Five presses from Button1 make four other stops and the return to it. If Tab moved between
    // cells, DBGrid1 would appear twice running. Each key goes to whichever widget has the focus
    // by then, so the window must be active.
    for (int press = 0; press < 5; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(visited, (std::vector<QString>{"DBGrid1", "Button2", "Button12", "Button3", "Button1"}));

    EXPECT_EQ(form.DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(form.DBGrid1->model()->columnCount(), 0);
    EXPECT_FALSE(form.ZConnection1.Connected());
    EXPECT_FALSE(form.zq1.Active());
    EXPECT_EQ(form.ZConnection1.Database(), dbaccess::kStoredDatabasePath);
    // SQLite creates a missing file when it first uses it, and this test never calls
    // CreateTable(), so a file here would mean that start-up had opened the database.
    EXPECT_FALSE(std::filesystem::exists(testsupport::PathFromUtf8(database_)));
}

}  // namespace
