// While another program, a process of its own, holds the lock a command
// needs, the window goes on painting and answering: after a moment a dialog
// says which file it waits for and how much of the busy timeout has passed;
// Cancel, Escape and closing the window end the wait as the timeout does
// (nothing written, the command's usual error), the timeout itself is the
// engine's five seconds as before, and no other command starts meanwhile.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "WindowTest.h"
#include "support/OtherProgram.h"
#include "support/SqliteFile.h"
#include "ui/window/LockWait.h"
#include "ui/window/Unit1.h"

namespace {

using testsupport::OtherProgramRun;

constexpr int kRowsAtStart = 3;
constexpr int kOthersRows = 10;  // the other program's, committed when it lets go

QDialog* ShownDialog(TForm1& form) {
    auto* dialog = form.findChild<QDialog*>(ui::LockWait::kDialogName);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// Watches the window while a command runs: the event loop's turns, the
// longest time between two of them (or from the start, or to the end), and
// the lock's dialog, handed to `onDialog` at each turn once it shows.
class DuringTheCommand {
public:
    DuringTheCommand(TForm1& form, std::function<void(QDialog&)> onDialog)
        : form_(form), onDialog_(std::move(onDialog)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Turn(); });
        timer_.start(10);
        sinceTurn_.start();
        sinceStart_.start();
    }
    // The command has ended.
    void End() {
        longestGapMs = std::max(longestGapMs, sinceTurn_.elapsed());
        tookMs = sinceStart_.elapsed();
        timer_.stop();
    }

    qint64 longestGapMs = 0;
    qint64 tookMs = 0;
    bool dialogSeen = false;
    QString dialogText;
    int firstValue = -1;
    int lastValue = -1;

private:
    void Turn() {
        longestGapMs = std::max(longestGapMs, sinceTurn_.restart());
        QDialog* dialog = ShownDialog(form_);
        if (!dialog) return;
        dialogText = dialog->findChild<QLabel*>()->text();
        lastValue = dialog->findChild<QProgressBar*>()->value();
        if (!std::exchange(dialogSeen, true)) firstValue = lastValue;
        if (onDialog_) onDialog_(*dialog);
    }

    TForm1& form_;
    std::function<void(QDialog&)> onDialog_;
    QTimer timer_;
    QElapsedTimer sinceTurn_;
    QElapsedTimer sinceStart_;
};

enum class Journal { Rollback, Wal };
enum class Stop { Timeout, CancelButton, Escape, ClosingTheWindow };

struct LockCase {
    const char* name;
    Journal journal;
    const char* hold;  // the other program's step
    QPushButton* TForm1::*button;
    const char* error;  // what the box says when the wait ends without the lock
};

const LockCase kLockCases[] = {
    {"ClearDataRollback", Journal::Rollback, "hold-write:10", &TForm1::Button12, "database is locked"},
    {"ClearDataWal", Journal::Wal, "hold-write:10", &TForm1::Button12, "database is locked"},
    {"AllRollback", Journal::Rollback, "hold-exclusive:10", &TForm1::Button2, "database is locked"},
    {"InsertFiftyRollback", Journal::Rollback, "hold-write:10", &TForm1::Button1, "error"},
    {"InsertFiftyWal", Journal::Wal, "hold-exclusive:10", &TForm1::Button1, "error"},
};

const char* NameOf(Stop stop) {
    switch (stop) {
        case Stop::Timeout: return "Timeout";
        case Stop::CancelButton: return "Cancel";
        case Stop::Escape: return "Escape";
        case Stop::ClosingTheWindow: return "ClosingTheWindow";
    }
    return "?";
}

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(Stop stop, std::ostream* out) { *out << NameOf(stop); }

class LockWaitTest : public uitest::WindowTest {
protected:
    void CreateFile(Journal journal) {
        CreateTable({"a", "b", "c"});
        if (journal == Journal::Wal) testsupport::SqliteFile(database_).Exec("PRAGMA journal_mode=WAL");
    }
    int RowsInFile() { return std::stoi(testsupport::SqliteFile(database_).Column("SELECT count(*) FROM adm")[0]); }
};

class HeldLockTest : public LockWaitTest, public testing::WithParamInterface<std::tuple<LockCase, Stop>> {};

TEST_P(HeldLockTest, TheWindowAnswersThroughoutAndTheWaitEndsAsTheTimeoutDoesWithNothingWritten) {
    const auto& [c, stop] = GetParam();
    CreateFile(c.journal);
    TForm1& form = ShowForm();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    ASSERT_EQ(form.ZConnection1.BusyTimeoutMs(), 5000);
    OtherProgramRun other(DBTEST_OTHER_PROGRAM, database_, {c.hold});
    ASSERT_NO_THROW(other.WaitUntilHolding());

    bool stopped = false;
    DuringTheCommand watch(form, [&](QDialog& dialog) {
        if (stop == Stop::Timeout || std::exchange(stopped, true)) return;
        switch (stop) {
            case Stop::CancelButton:
                QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                                  Qt::LeftButton);
                break;
            case Stop::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
            case Stop::ClosingTheWindow: EXPECT_FALSE(form.close()) << "the window closed in the middle"; break;
            case Stop::Timeout: break;
        }
    });
    QTest::mouseClick(form.*c.button, Qt::LeftButton);
    watch.End();

    EXPECT_LE(watch.longestGapMs, 250) << "the window did not answer for that long";
    ASSERT_TRUE(watch.dialogSeen) << "the wait's dialog never showed";
    EXPECT_TRUE(watch.dialogText.startsWith("Waiting for another program to release test.s3db"))
        << watch.dialogText.toStdString();
    if (stop == Stop::Timeout) {
        EXPECT_GE(watch.tookMs, 4950) << "the timeout came early";
        EXPECT_LE(watch.tookMs, 5600) << "the timeout came late";
        EXPECT_GT(watch.lastValue, watch.firstValue) << "the progress bar never moved";
    } else {
        EXPECT_LT(watch.tookMs, 1500) << "giving up did not end the wait";
    }
    ASSERT_EQ(boxes_.Seen().size(), 1u);
    EXPECT_TRUE(boxes_.Seen()[0].text.startsWith(c.error)) << boxes_.Seen()[0].text.toStdString();
    EXPECT_EQ(form.findChild<QDialog*>(ui::LockWait::kDialogName), nullptr) << "the dialog stayed";
    ASSERT_EQ(other.Finish(), "");
    EXPECT_EQ(RowsInFile(), kRowsAtStart + kOthersRows) << "the refused command changed the file";
    QTest::qWait(50);
    EXPECT_EQ(form.isVisible(), stop != Stop::ClosingTheWindow);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, HeldLockTest,
    testing::Combine(testing::ValuesIn(kLockCases),
                     testing::Values(Stop::Timeout, Stop::CancelButton, Stop::Escape, Stop::ClosingTheWindow)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + NameOf(std::get<1>(info.param));
    });

// The other program lets go in the middle of the wait: the command goes on
// and ends as it would have, the dialog goes, and the clicks and the screen
// reader's presses that came meanwhile started nothing.
TEST_F(LockWaitTest, TheLockComesDuringTheWaitAndTheCommandGoesOnAloneToItsEnd) {
    CreateFile(Journal::Rollback);
    TForm1& form = ShowForm();
    OtherProgramRun other(DBTEST_OTHER_PROGRAM, database_, {"hold-write:10"});
    ASSERT_NO_THROW(other.WaitUntilHolding());
    bool released = false;
    DuringTheCommand watch(form, [&](QDialog&) {
        if (std::exchange(released, true)) return;
        QTest::mouseClick(form.Button12, Qt::LeftButton);
        form.Button12->setFocus();
        QTest::keyClick(form.Button12, Qt::Key_Space);
        form.Button2->click();
        EXPECT_EQ(other.Finish(), "");
    });

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    watch.End();

    ASSERT_TRUE(released) << "the wait's dialog never showed";
    EXPECT_LE(watch.longestGapMs, 250);
    EXPECT_EQ(form.Label2->text(), "OK");
    EXPECT_TRUE(boxes_.Seen().empty());
    EXPECT_EQ(RowsInFile(), kRowsAtStart + kOthersRows + 50) << "\"clear data\" ran in the middle of \"insert 50\"";
    EXPECT_FALSE(form.zq1.Active()) << "\"all\" ran in the middle of \"insert 50\"";
    QTest::qWait(20);
    EXPECT_EQ(form.findChild<QDialog*>(ui::LockWait::kDialogName), nullptr) << "the dialog stayed";
}

TEST_F(LockWaitTest, ALockHeldAMomentShowsNoDialog) {
    CreateFile(Journal::Rollback);
    TForm1& form = ShowForm();
    OtherProgramRun other(DBTEST_OTHER_PROGRAM, database_, {"hold-write:10"});
    ASSERT_NO_THROW(other.WaitUntilHolding());
    QTimer::singleShot(100, [&] { EXPECT_EQ(other.Finish(), ""); });
    DuringTheCommand watch(form, {});

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    EXPECT_EQ(form.Label2->text(), "OK");
    EXPECT_FALSE(watch.dialogSeen);
}

}  // namespace
