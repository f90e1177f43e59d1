/*
 * Turns the engine's repeated asking for a lock into one continuous wait on screen. Each
 * WaitForLock call runs a nested event loop for nextTryMs, then returns true to have the lock
 * tried again or false to give up. Between calls the dialog stays, and endWhenIdle_ ends the wait
 * if control gets back to an outer event loop first.
 */
#include "ui/window/LockWait.h"

#include <chrono>
#include <thread>

#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

namespace ui {

LockWait::LockWait(QWidget& window) : QObject(&window), dialog_(window, kDialogName) {
    endWhenIdle_.setSingleShot(true);
    endWhenIdle_.setInterval(0);
    connect(&endWhenIdle_, &QTimer::timeout, this, &LockWait::End);
}

LockWait::~LockWait() = default;

bool LockWait::WaitForLock(const dbaccess::LockWaitState& state) noexcept {
    try {
        // Left running, the zero timer would fire inside the pause below and take the dialog down
        // in mid-wait.
        endWhenIdle_.stop();
        if (!dialog_.Waiting()) {
            givenUp_ = false;
            dialog_.Begin([this] { GiveUp(); });
        }
        if (givenUp_) return false;
        if (state.waitedMs >= WaitDialog::ShowAfterMs()) ShowProgress(state);
        // The window's turns until the engine tries the lock again.
        QEventLoop pause;
        QTimer tryAgain;
        tryAgain.setSingleShot(true);
        bool paused = false;
        connect(&tryAgain, &QTimer::timeout, &pause, [&] {
            paused = true;
            pause.quit();
        });
        tryAgain.start(state.nextTryMs);
        pause_ = &pause;
        pause.exec();
        // The loop is a local, so GiveUp must not find a pointer to it after this call.
        pause_ = nullptr;
        // Ended early: given up, or the application is quitting.
        if (!paused) givenUp_ = true;
        endWhenIdle_.start();
        return !givenUp_;
    } catch (...) {
        // No memory for the waiting: the window waits for the engine.
        pause_ = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(state.nextTryMs));
        return true;
    }
}

void LockWait::End() noexcept {
    endWhenIdle_.stop();
    dialog_.End();
}

void LockWait::GiveUp() {
    givenUp_ = true;
    // Quitting before tryAgain fires leaves paused false, which WaitForLock takes as giving up.
    if (pause_) pause_->quit();
}

void LockWait::ShowProgress(const dbaccess::LockWaitState& state) {
    const QString file = QFileInfo(QString::fromStdString(std::string(state.path))).fileName();
    const QLocale locale;
    dialog_.Show(tr("Waiting for another program to release %1; giving up after %2 seconds.")
                     .arg(file, locale.toString(state.timeoutMs / 1000.0, 'g', 3)),
                 tr("Time waited for %1").arg(file), state.waitedMs, state.timeoutMs);
}

}  // namespace ui
