#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include "dbaccess/FileCheck.h"

class QDialog;
class QLabel;
class QWidget;

namespace ui {

// Runs the check a connection makes before it first writes to a file on a
// thread of its own, while the window goes on painting and answering the
// window system: on a large file the check reads for seconds. After a moment
// a dialog says what is being checked and how far it is; its Cancel button,
// Escape, or closing the window stops the check, and the command then fails
// with nothing written. No other input reaches the window meanwhile, so a
// second command cannot start in the middle of the first. UI thread only.
class FileCheckWait : public QObject, public dbaccess::FileCheckRunner {
    Q_OBJECT
public:
    explicit FileCheckWait(QWidget& window);
    ~FileCheckWait() override;

    void RunToEnd(dbaccess::FileCheck& check) noexcept override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // True once the user has closed the window during a check: the window
    // closes when the command has ended. Cleared by the next check.
    bool CloseRequested() const { return closeRequested_; }

    // How long a check runs before the dialog shows: a check of a small file
    // ends before anything flickers.
    static int ShowDialogAfterMs();
    // For tests: another delay (0 shows the dialog at once); returns the one before.
    static int SetShowDialogAfterMs(int ms);
    // The dialog's object name, by which tests find it among the window's children.
    static constexpr const char* kDialogName = "fileCheckDialog";

private:
    void Cancel();
    void ShowProgress();
    bool IsInDialog(QObject* object) const;

    QWidget& window_;
    dbaccess::FileCheck* running_ = nullptr;
    QPointer<QDialog> dialog_;
    QLabel* dialogText_ = nullptr;  // owned by the dialog
    QElapsedTimer sinceStart_;
    bool closeRequested_ = false;
};

}  // namespace ui
