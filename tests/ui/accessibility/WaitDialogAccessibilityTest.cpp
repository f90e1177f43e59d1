// What a screen reader meets in the dialogs of the program's waits (the check
// before a write, another program's lock): a dialog named by the program,
// its text saying what is waited for, a progress bar whose value the reader
// reads as it changes (Orca every ten seconds; UI Automation offers it as a
// range value), and a Cancel button that its action presses.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "AccessibleEventLog.h"
#include "WindowTest.h"
#include "support/FaultVfs.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "ui/window/FileCheckWait.h"
#include "ui/window/LockWait.h"
#include "ui/window/Unit1.h"

namespace {

using namespace std::chrono_literals;
using testsupport::FaultVfs;
using uitest::AccessibleEventLog;

// The first descendant of `parent` in the accessible tree with `role`.
QAccessibleInterface* FindByRole(QAccessibleInterface* parent, QAccessible::Role role) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        if (!child) continue;
        if (child->role() == role) return child;
        if (QAccessibleInterface* found = FindByRole(child, role)) return found;
    }
    return nullptr;
}

// What a screen reader finds in a wait's dialog at one moment.
struct SeenDialog {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString text;  // of its label
    QAccessible::Role progressRole = QAccessible::NoRole;
    QString progressName;
    double minimum = -1;
    double maximum = -1;
    std::vector<double> values;
    QString cancelName;
};

// Reads the dialog named `dialogName` through its accessible interface at
// each turn of the event loop while a command runs; `onSeen` may then end the wait.
class DialogReader {
public:
    static constexpr std::size_t kReadsBeforeCancel = 25;  // half a second
    DialogReader(TForm1& form, const char* dialogName, std::function<void(QAccessibleInterface& cancel)> onSeen)
        : form_(form), dialogName_(dialogName), onSeen_(std::move(onSeen)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Read(); });
        timer_.start(20);
    }
    bool seen = false;
    SeenDialog dialog;

private:
    void Read() {
        auto* widget = form_.findChild<QDialog*>(dialogName_);
        if (!widget || !widget->isVisible()) return;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        seen = true;
        dialog.role = accessible->role();
        dialog.name = accessible->text(QAccessible::Name);
        if (QAccessibleInterface* label = FindByRole(accessible, QAccessible::StaticText))
            dialog.text = label->text(QAccessible::Name);
        if (QAccessibleInterface* bar = FindByRole(accessible, QAccessible::ProgressBar)) {
            dialog.progressRole = bar->role();
            dialog.progressName = bar->text(QAccessible::Name);
            if (QAccessibleValueInterface* value = bar->valueInterface()) {
                dialog.minimum = value->minimumValue().toDouble();
                dialog.maximum = value->maximumValue().toDouble();
                dialog.values.push_back(value->currentValue().toDouble());
            }
        }
        QAccessibleInterface* cancel = FindByRole(accessible, QAccessible::Button);
        if (!cancel) return;
        dialog.cancelName = cancel->text(QAccessible::Name);
        // Long enough for the bar to move a few times.
        if (dialog.values.size() >= kReadsBeforeCancel && onSeen_) std::exchange(onSeen_, nullptr)(*cancel);
    }

    TForm1& form_;
    const char* dialogName_;
    std::function<void(QAccessibleInterface&)> onSeen_;
    QTimer timer_;
};

// Presses a button the way a screen reader does, through its accessible action.
void Press(QAccessibleInterface& button) { button.actionInterface()->doAction(QAccessibleActionInterface::pressAction()); }

// The progress bars' value changes told to assistive technologies (the
// dialog and its bar are gone by now: the role the event carried tells).
int ValueChangesOfProgressBars(const AccessibleEventLog& log) {
    int changes = 0;
    for (const auto& event : log.OfType(QAccessible::ValueChanged))
        if (event.role == QAccessible::ProgressBar) ++changes;
    return changes;
}

class WaitDialogAccessibilityTest : public uitest::WindowTest {
protected:
    void TearDown() override { FaultVfs::SlowReads(0us); }
};

TEST_F(WaitDialogAccessibilityTest, TheChecksDialogSaysWhatItChecksWithAProgressBarOfTheCheckDone) {
    CreateTable({"a", "b"});
    testsupport::SqliteFile(database_).Exec(
        "CREATE TABLE filler (x BLOB);" + testsupport::NumberedRowsSql("filler (x)", "randomblob(1800)", 2000));
    AccessibleEventLog log;
    TForm1& form = ShowForm();
    form.ZConnection1.SetVfs(FaultVfs::kName);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    FaultVfs::SlowReads(2ms);  // about two seconds for the check
    DialogReader reader(form, ui::FileCheckWait::kDialogName, [](QAccessibleInterface& cancel) { Press(cancel); });

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    ASSERT_TRUE(reader.seen) << "the check's dialog never showed";
    const SeenDialog& seen = reader.dialog;
    EXPECT_EQ(seen.role, QAccessible::Dialog);
    EXPECT_EQ(seen.name, QApplication::applicationName());
    EXPECT_TRUE(seen.text.startsWith("Checking test.s3db (")) << seen.text.toStdString();
    EXPECT_EQ(seen.progressRole, QAccessible::ProgressBar);
    EXPECT_EQ(seen.progressName, "Share of test.s3db checked");
    EXPECT_EQ(seen.minimum, 0);
    EXPECT_EQ(seen.maximum, 1000);
    ASSERT_GE(seen.values.size(), DialogReader::kReadsBeforeCancel);
    EXPECT_GT(seen.values.back(), seen.values.front()) << "the progress bar's value never changed";
    EXPECT_GE(ValueChangesOfProgressBars(log), 2) << "no value change reached assistive technologies";
    EXPECT_EQ(seen.cancelName, "Cancel");
    ASSERT_EQ(boxes_.Seen().size(), 1u);
    EXPECT_EQ(boxes_.Seen()[0].text, "error") << "the screen reader's Cancel did not cancel";
}

TEST_F(WaitDialogAccessibilityTest, TheLockWaitsDialogSaysWhatItWaitsForWithAProgressBarOfTheTimeout) {
    CreateTable({"a"});
    AccessibleEventLog log;
    TForm1& form = ShowForm();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    form.ZConnection1.SetBusyTimeoutMs(3000);
    // Another connection, here in the same process, holds the file.
    testsupport::SqliteFile holder(database_);
    holder.Exec("BEGIN EXCLUSIVE");
    DialogReader reader(form, ui::LockWait::kDialogName, [](QAccessibleInterface& cancel) { Press(cancel); });

    QTest::mouseClick(form.Button12, Qt::LeftButton);

    ASSERT_TRUE(reader.seen) << "the wait's dialog never showed";
    const SeenDialog& seen = reader.dialog;
    EXPECT_EQ(seen.role, QAccessible::Dialog);
    EXPECT_EQ(seen.name, QApplication::applicationName());
    EXPECT_EQ(seen.text, "Waiting for another program to release test.s3db; giving up after 3 seconds.");
    EXPECT_EQ(seen.progressRole, QAccessible::ProgressBar);
    EXPECT_EQ(seen.progressName, "Time waited for test.s3db");
    EXPECT_EQ(seen.minimum, 0);
    EXPECT_EQ(seen.maximum, 3000);
    ASSERT_GE(seen.values.size(), DialogReader::kReadsBeforeCancel);
    EXPECT_GT(seen.values.back(), seen.values.front());
    EXPECT_LT(seen.values.back(), 3000) << "the screen reader's Cancel did not end the wait";
    EXPECT_GE(ValueChangesOfProgressBars(log), 2);
    EXPECT_EQ(seen.cancelName, "Cancel");
    ASSERT_EQ(boxes_.Seen().size(), 1u);
    EXPECT_TRUE(boxes_.Seen()[0].text.startsWith("database is locked")) << boxes_.Seen()[0].text.toStdString();
    holder.Exec("COMMIT");
}

}  // namespace
