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

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>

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

// The share of the check the dialog says is done, in percent; -1 if it says none.
int PercentRead(const QString& text) {
    const QRegularExpressionMatch match = QRegularExpression("(\\d+)% done").match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Watches the window every few milliseconds while a command runs: counts
// the turns the event loop gets, and once the check's dialog shows, hands
// it to `onDialog` at each turn.
class DuringTheCommand {
public:
    DuringTheCommand(TForm1& form, std::function<void(QDialog&)> onDialog)
        : form_(form), onDialog_(std::move(onDialog)) {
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
        if (!dialog) return;
        dialogText = dialog->findChild<QLabel*>()->text();
        if (!std::exchange(dialogSeen, true)) firstDialogText = dialogText;
        dialogValues.push_back(PercentRead(dialogText));
        if (onDialog_) onDialog_(*dialog);
    }

    TForm1& form_;
    std::function<void(QDialog&)> onDialog_;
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
    EXPECT_GE(watch.turns, 20) << "the window did not get its turns while the check ran";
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
