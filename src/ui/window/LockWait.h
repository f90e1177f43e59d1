#pragma once

#include <QObject>
#include <QTimer>

#include "dbaccess/LockWait.h"
#include "ui/window/WaitDialog.h"

class QEventLoop;
class QWidget;

namespace ui {

// Waits for another program to release the database file's lock while the
// window goes on painting and answering the window system: the engine asks
// again and again until the busy timeout, and each time the window gets its
// turns until the engine tries the lock again. After a moment a dialog
// (WaitDialog) says which file the program waits for and how much of the
// timeout has passed; Cancel, Escape or closing the window give the wait up,
// with the same result as the timeout. No other input reaches the window
// meanwhile. The wait ends when the lock comes, the timeout passes or it is
// given up: the dialog goes at the event loop's next turn outside the wait,
// or at End. UI thread only.
class LockWait : public QObject, public dbaccess::LockWaiter {
    Q_OBJECT
public:
    explicit LockWait(QWidget& window);
    ~LockWait() override;

    bool WaitForLock(const dbaccess::LockWaitState& state) noexcept override;
    // Ends the wait that was going on, if any: the dialog goes, input reaches the window again.
    void End() noexcept;

    // True once the user has closed the window during a wait: the window
    // closes when the command has ended. Cleared by the next wait.
    bool CloseRequested() const { return dialog_.CloseRequested(); }

    // The dialog's object name, by which tests find it among the window's children.
    static constexpr const char* kDialogName = "lockWaitDialog";

private:
    void GiveUp();
    void ShowProgress(const dbaccess::LockWaitState& state);

    WaitDialog dialog_;
    QTimer endWhenIdle_;  // ends the wait at the first turn of the event loop outside it
    QEventLoop* pause_ = nullptr;  // while the window has its turns between two tries
    bool givenUp_ = false;
};

}  // namespace ui
