// The check before the first write to a file runs while the window goes on:
// it paints and answers, shows which file it checks and how far it is, takes
// no other command meanwhile, and stops on Cancel, Escape or the window's
// closing, with nothing written. The file's reads are slowed down so that a
// small file takes as long to check as a large one would.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <QtWidgets/qtwidgetsglobal.h>
#if QT_CONFIG(progressbar)
#include <QProgressBar>
#endif

#include "WindowTest.h"
#include "support/FaultVfs.h"
#include "support/FileBytes.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "ui/window/FileCheckWait.h"
#include "ui/window/Unit1.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FaultVfs;

// The check's dialog among the window's children, while it shows.
QDialog* ShownDialog(TForm1& form) {
    auto* dialog = form.findChild<QDialog*>(ui::FileCheckWait::kDialogName);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The share of the file the dialog says is read, in percent: its progress
// bar's, where it has one, else the figure its text gives; -1 if it says none.
int PercentRead(const QDialog& dialog) {
#if QT_CONFIG(progressbar)
    if (const auto* bar = dialog.findChild<QProgressBar*>(); bar && bar->maximum() > bar->minimum())
        return bar->value() < bar->minimum()
                   ? -1
                   : (bar->value() - bar->minimum()) * 100 / (bar->maximum() - bar->minimum());
#endif
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        const QRegularExpressionMatch match = QRegularExpression("(\\d+)\\s?%").match(label->text());
        if (match.hasMatch()) return match.captured(1).toInt();
    }
    return -1;
}

// Watches the window every few milliseconds while a command runs: counts
// the turns the event loop gets, and once the check's dialog shows, hands
// it to `onDialog` at each turn; before, calls `beforeDialog`.
class DuringTheCommand {
public:
    DuringTheCommand(TForm1& form, std::function<void(QDialog&)> onDialog, std::function<void()> beforeDialog = {})
        : form_(form), onDialog_(std::move(onDialog)), beforeDialog_(std::move(beforeDialog)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Turn(); });
        timer_.start(10);
    }

    int turns = 0;
    bool dialogSeen = false;
    QString firstDialogText;
    QString dialogText;  // the last one seen
    std::vector<int> dialogValues;

private:
    void Turn() {
        ++turns;
        QDialog* dialog = ShownDialog(form_);
        if (!dialog) {
            if (beforeDialog_) beforeDialog_();
            return;
        }
        dialogText = dialog->findChild<QLabel*>()->text();
        if (!std::exchange(dialogSeen, true)) firstDialogText = dialogText;
        dialogValues.push_back(PercentRead(*dialog));
        if (onDialog_) onDialog_(*dialog);
    }

    TForm1& form_;
    std::function<void(QDialog&)> onDialog_;
    std::function<void()> beforeDialog_;
    QTimer timer_;
};

class FileCheckWaitTest : public uitest::WindowTest {
protected:
    // adm with two rows, and a table of about 1,000 pages beside it: through
    // the slowed reads, its check takes about a second.
    void CreateLargeFile() {
        CreateTable({"a", "b"});
        testsupport::SqliteFile(database_).Exec(
            "CREATE TABLE filler (x BLOB);" + testsupport::NumberedRowsSql("filler (x)", "randomblob(1800)", 2000));
    }

    // The window, "Connect" clicked, its file read slowly from then on.
    TForm1& ShowSlowForm() {
        TForm1& form = ShowForm();
        form.ZConnection1.SetVfs(FaultVfs::kName);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        FaultVfs::SlowReads(1ms);
        return form;
    }

    void TearDown() override { FaultVfs::SlowReads(0us); }
};

enum class Stop { CancelButton, Escape, ClosingTheWindow };

struct StopCase {
    const char* name;
    Stop stop;
    QPushButton* TForm1::*button;
};

class StoppedCheckTest : public FileCheckWaitTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StoppedCheckTest, WritesNothingSaysSoAndTheWindowAnsweredThroughout) {
    CreateLargeFile();
    const std::string bytes = testsupport::ReadFileBytes(database_);
    TForm1& form = ShowSlowForm();
    const StopCase& c = GetParam();
    bool stopped = false;
    DuringTheCommand watch(form, [&](QDialog& dialog) {
        if (std::exchange(stopped, true)) return;
        switch (c.stop) {
            case Stop::CancelButton:
                QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                                  Qt::LeftButton);
                break;
            case Stop::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
            case Stop::ClosingTheWindow: EXPECT_FALSE(form.close()) << "the window closed in the middle"; break;
        }
    });

    QTest::mouseClick(form.*c.button, Qt::LeftButton);

    ASSERT_TRUE(stopped) << "the check's dialog never showed";
    // The check ran for at least the 300 ms before its dialog: about 30 turns
    // of the 10 ms timer, fewer where a loaded machine runs them late (19
    // seen under Wine beside many other tests); a window waiting for the
    // check would get one or two.
    EXPECT_GE(watch.turns, 10) << "the window did not get its turns while the check ran";
    EXPECT_TRUE(watch.firstDialogText.contains("Checking test.s3db")) << watch.firstDialogText.toStdString();
    EXPECT_EQ(testsupport::ReadFileBytes(database_), bytes) << "the file was written to";
    ASSERT_EQ(boxes_.Seen().size(), 1u);
    if (c.button == &TForm1::Button1)
        EXPECT_EQ(boxes_.Seen()[0].text, "error");
    else
        EXPECT_TRUE(boxes_.Seen()[0].text.contains("cancelled")) << boxes_.Seen()[0].text.toStdString();
    QTest::qWait(50);
    EXPECT_EQ(form.isVisible(), c.stop != Stop::ClosingTheWindow);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StoppedCheckTest,
    testing::Values(StopCase{"CancelOnInsertFifty", Stop::CancelButton, &TForm1::Button1},
                    StopCase{"EscapeOnInsertFifty", Stop::Escape, &TForm1::Button1},
                    StopCase{"EscapeOnClearData", Stop::Escape, &TForm1::Button12},
                    StopCase{"ClosingTheWindowOnInsertFifty", Stop::ClosingTheWindow, &TForm1::Button1},
                    StopCase{"ClosingTheWindowOnClearData", Stop::ClosingTheWindow, &TForm1::Button12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileCheckWaitTest, NoOtherCommandStartsWhileTheCheckRunsAndTheWriteThenGoesOn) {
    CreateLargeFile();
    TForm1& form = ShowSlowForm();
    bool clicked = false;
    DuringTheCommand watch(form, [&](QDialog&) {
        if (std::exchange(clicked, true)) return;
        // A click, a key on the focused button, and a button pressed the way a
        // screen reader's action presses it.
        QTest::mouseClick(form.Button12, Qt::LeftButton);
        form.Button12->setFocus();
        QTest::keyClick(form.Button12, Qt::Key_Space);
        form.Button2->click();
    });

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    ASSERT_TRUE(clicked) << "the check's dialog never showed";
    EXPECT_EQ(form.Label2->text(), "OK");
    EXPECT_TRUE(boxes_.Seen().empty());
    EXPECT_EQ(testsupport::SqliteFile(database_).Column("SELECT count(*) FROM adm"), std::vector<std::string>{"52"})
        << "\"clear data\" ran in the middle of \"insert 50\"";
    EXPECT_FALSE(form.zq1.Active()) << "\"all\" ran in the middle of \"insert 50\"";
    ASSERT_GE(watch.dialogValues.size(), 2u);
    EXPECT_GE(watch.dialogValues.front(), 0) << watch.dialogText.toStdString();
    EXPECT_GT(watch.dialogValues.back(), watch.dialogValues.front()) << "the dialog never showed any progress";
    // Brought up to date every tenth of a second over a check of a second or more.
    EXPECT_GE(watch.dialogValues.back(), 50) << "the last share the dialog showed";
}

// Before its dialog shows, the check already holds the window's input: a
// key or a click reaches nothing (Tab leaves the focus where it is), and
// Escape stops the check, as the dialog's Cancel would.
TEST_F(FileCheckWaitTest, BeforeTheDialogShowsNoInputReachesTheWindowAndEscapeStopsTheCheck) {
    CreateLargeFile();
    const std::string bytes = testsupport::ReadFileBytes(database_);
    TForm1& form = ShowSlowForm();
    bool tried = false;
    QWidget* focusAfterTab = nullptr;
    DuringTheCommand watch(form, {}, [&] {
        // "insert 50" shows "1" as it starts its first write, which waits for the check.
        if (form.Label2->text() != "1" || std::exchange(tried, true)) return;
        form.Button12->setFocus();
        QTest::keyClick(form.Button12, Qt::Key_Tab);
        focusAfterTab = QApplication::focusWidget();
        QTest::mouseClick(form.Button12, Qt::LeftButton);
        QTest::keyClick(form.Button12, Qt::Key_Space);
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QTest::keyClick(form.Button12, Qt::Key_Escape);
    });
    const int showAfter = ui::FileCheckWait::SetShowDialogAfterMs(600000);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    ui::FileCheckWait::SetShowDialogAfterMs(showAfter);

    ASSERT_TRUE(tried) << "the command never gave the window a turn";
    EXPECT_FALSE(watch.dialogSeen);
    EXPECT_EQ(focusAfterTab, form.Button12) << "Tab moved the focus during the check";
    EXPECT_FALSE(form.zq1.Active()) << "\"all\" ran in the middle of \"insert 50\"";
    ASSERT_EQ(boxes_.Seen().size(), 1u);
    EXPECT_EQ(boxes_.Seen()[0].text, "error");
    EXPECT_TRUE(testsupport::ReadFileBytes(database_) == bytes) << "the file was written to";
}

// The application may be told to quit while a check runs (the session
// ending, say), which ends every event loop, the check's wait too: the
// check is stopped then, and nothing is written.
TEST_F(FileCheckWaitTest, QuittingTheApplicationDuringTheCheckWritesNothing) {
    CreateLargeFile();
    const std::string bytes = testsupport::ReadFileBytes(database_);
    TForm1& form = ShowSlowForm();
    bool quit = false;
    DuringTheCommand watch(form, [&](QDialog&) {
        if (!std::exchange(quit, true)) QCoreApplication::exit(0);
    });

    // Quitting ends the application's own loop: the command runs from inside it.
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
    QCoreApplication::exec();

    ASSERT_TRUE(quit) << "the check's dialog never showed";
    EXPECT_NE(form.Label2->text(), "OK");
    EXPECT_TRUE(testsupport::ReadFileBytes(database_) == bytes) << "the file was written to";
}

// The check may end before the wait has begun to wait for it: here the
// dialog shows at once and its first showing is slow, while the check of a
// one-row file is not. The command still goes on to its end.
TEST_F(FileCheckWaitTest, ACheckThatEndsBeforeTheWaitBeginsStillEndsTheWait) {
    CreateTable({"a"});
    TForm1& form = ShowForm();
    struct SlowFirstShow : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && watched->objectName() == ui::FileCheckWait::kDialogName &&
                !std::exchange(shown, true))
                QThread::msleep(500);
            return false;
        }
        bool shown = false;
    } slowFirstShow;
    qApp->installEventFilter(&slowFirstShow);
    // A wait that never ends would hang the test: the application's loop is ended after a while.
    bool hung = false;
    QTimer::singleShot(20000, &form, [&] {
        hung = true;
        QCoreApplication::exit(1);
    });
    QTimer::singleShot(0, &form, [&] {
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCoreApplication::exit(0);
    });
    const int showAfter = ui::FileCheckWait::SetShowDialogAfterMs(0);
    QCoreApplication::exec();
    ui::FileCheckWait::SetShowDialogAfterMs(showAfter);
    qApp->removeEventFilter(&slowFirstShow);

    ASSERT_TRUE(slowFirstShow.shown) << "the check's dialog never showed";
    EXPECT_FALSE(hung) << "the wait went on after the check had ended";
    EXPECT_EQ(form.Label2->text(), "OK");
    EXPECT_TRUE(boxes_.Seen().empty());
}

TEST_F(FileCheckWaitTest, AQuickCheckShowsNoDialog) {
    CreateTable({"a"});
    TForm1& form = ShowForm();
    DuringTheCommand watch(form, {});

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    EXPECT_EQ(form.Label2->text(), "OK");
    EXPECT_FALSE(watch.dialogSeen);
    EXPECT_EQ(form.findChild<QDialog*>(ui::FileCheckWait::kDialogName), nullptr);
}

}  // namespace
