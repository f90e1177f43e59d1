#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

namespace ui {

// What the window shows and does while a command waits for something that
// may take seconds (the check before a write, another program's lock) and
// the UI thread keeps painting and answering meanwhile: a dialog that says
// what is waited for, with a progress bar and Cancel; Cancel, Escape or
// closing the window give the wait up. No other input reaches the window
// while the wait lasts, so a second command cannot start in the middle of
// the first. A screen reader hears the dialog's text as it opens and the
// progress bar's value while it lasts. UI thread only.
class WaitDialog : public QObject {
    Q_OBJECT
public:
    // The dialog is a child of `window`, found by tests under `objectName`;
    // the wait itself is held by its user (no parent).
    WaitDialog(QWidget& window, const char* objectName);
    ~WaitDialog() override;

    // From now until End: input goes to the dialog alone, and Cancel, Escape
    // or closing the window call `giveUp`. Clears CloseRequested.
    void Begin(std::function<void()> giveUp);
    // Removes the dialog and lets input through again. No-op when not begun.
    void End() noexcept;
    bool Waiting() const { return waiting_; }

    // Shows the dialog (made at the first call) with `text`, and the progress
    // bar, named `progressName` for assistive technologies, at `value` of
    // `maximum` (it shows the percentage).
    void Show(const QString& text, const QString& progressName, int value, int maximum);
    // Changes the text of a dialog that shows; no-op otherwise.
    void SetText(const QString& text);
    bool Shown() const;

    // True once the user has closed the window during a wait: the window
    // closes when the command has ended. Cleared by the next wait.
    bool CloseRequested() const { return closeRequested_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // How long a wait runs before the dialog shows: a short one ends before
    // anything flickers.
    static int ShowAfterMs();
    // For tests: another delay (0 shows the dialog at once); returns the one before.
    static int SetShowAfterMs(int ms);

private:
    void GiveUp();
    bool IsInDialog(QObject* object) const;

    QWidget& window_;
    const char* objectName_;
    std::function<void()> giveUp_;
    bool waiting_ = false;
    bool closeRequested_ = false;
    QPointer<QDialog> dialog_;
    QLabel* text_ = nullptr;           // owned by the dialog
    QProgressBar* progress_ = nullptr;  // owned by the dialog
};

}  // namespace ui
