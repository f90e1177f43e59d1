#pragma once

#include <QElapsedTimer>
#include <QObject>

#include "dbaccess/filecheck/FileCheck.h"
#include "ui/window/WaitDialog.h"

class QWidget;

namespace ui {

// Runs the check a connection makes before it first writes to a file on a
// thread of its own, while the window goes on painting and answering the
// window system: on a large file the check reads for seconds. After a moment
// a dialog (WaitDialog) says what is being checked and how far it is; its
// Cancel button, Escape, or closing the window stops the check, and the
// command then fails with nothing written. No other input reaches the window
// meanwhile. UI thread only.
class FileCheckWait : public QObject, public dbaccess::FileCheckRunner {
    Q_OBJECT
public:
    explicit FileCheckWait(QWidget& window);
    ~FileCheckWait() override;

    void RunToEnd(dbaccess::FileCheck& check) noexcept override;

    // True once the user has closed the window during a check: the window
    // closes when the command has ended. Cleared by the next check.
    bool CloseRequested() const { return dialog_.CloseRequested(); }

    // How long a check runs before the dialog shows (WaitDialog::ShowAfterMs).
    static int ShowDialogAfterMs() { return WaitDialog::ShowAfterMs(); }
    // For tests: another delay (0 shows the dialog at once); returns the one before.
    static int SetShowDialogAfterMs(int ms) { return WaitDialog::SetShowAfterMs(ms); }
    // The dialog's object name, by which tests find it among the window's children.
    static constexpr const char* kDialogName = "fileCheckDialog";

private:
    void Cancel();
    void ShowProgress();

    WaitDialog dialog_;
    dbaccess::FileCheck* running_ = nullptr;
    QElapsedTimer sinceStart_;
};

}  // namespace ui
