/*
 * Holds user input back from the application while a wait runs, and shows the progress in a dialog
 * made on the first Show. Begin stores the owner's callback and installs a filter on the
 * application object; End undoes both and deletes the dialog. Escape, a close of the window and a
 * rejected dialog lead to GiveUp, which does no more than call that callback: the owner must still
 * call End.
 */
#include "ui/window/WaitDialog.h"

#include <utility>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

namespace {

int showAfterMs = 300;

// Painting, timers and mouse moves fall to the default and pass. The shortcut types are listed
// because a shortcut can trigger an action without a KeyPress.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease: return true;
        default: return false;
    }
}

}  // namespace

WaitDialog::WaitDialog(QWidget& window, const char* objectName)
    : window_(window), objectName_(objectName) {}

WaitDialog::~WaitDialog() { End(); }

int WaitDialog::ShowAfterMs() { return showAfterMs; }

int WaitDialog::SetShowAfterMs(int ms) { return std::exchange(showAfterMs, ms); }

void WaitDialog::Begin(std::function<void()> giveUp) {
    giveUp_ = std::move(giveUp);
    closeRequested_ = false;
    if (!std::exchange(waiting_, true)) qApp->installEventFilter(this);
}

void WaitDialog::End() noexcept {
    // The flag goes false first, so whatever the deletion sets off finds the filter and GiveUp
    // inactive.
    if (!std::exchange(waiting_, false)) return;
    qApp->removeEventFilter(this);
    delete dialog_;
    // Both labels and bar were children of the dialog and died with it.
    text_ = nullptr;
    progress_ = nullptr;
    giveUp_ = nullptr;
}

bool WaitDialog::Shown() const { return dialog_ && dialog_->isVisible(); }

void WaitDialog::Show(const QString& text, const QString& progressName, int value, int maximum) {
    // A dialog made outside a wait would stay, since End returns early then.
    if (!waiting_) return;
    if (!dialog_) {
        dialog_ = new QDialog(&window_);
        dialog_->setObjectName(QString::fromLatin1(objectName_));
        dialog_->setWindowTitle(QApplication::applicationName());
        dialog_->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(dialog_);
        text_ = new QLabel(dialog_);
        layout->addWidget(text_);
        // A screen reader reads a progress bar's value as it changes (Orca
        // every ten seconds); a label's new text it would not say.
        progress_ = new QProgressBar(dialog_);
        layout->addWidget(progress_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog_);
        layout->addWidget(buttons);
        // Cancel, Escape and the dialog's own close button all reject it.
        connect(buttons, &QDialogButtonBox::rejected, dialog_.data(), &QDialog::reject);
        connect(dialog_.data(), &QDialog::rejected, this, &WaitDialog::GiveUp);
    }
    text_->setText(text);
    if (progress_->accessibleName() != progressName) progress_->setAccessibleName(progressName);
    // For a lock wait these are milliseconds: 1500 of 5000 fills 30 percent of the bar.
    progress_->setRange(0, maximum);
    progress_->setValue(value);
    if (!dialog_->isVisible()) dialog_->show();
}

void WaitDialog::SetText(const QString& text) {
    if (Shown()) text_->setText(text);
}

bool WaitDialog::eventFilter(QObject* watched, QEvent* event) {
    if (!waiting_) return false;
    if (event->type() == QEvent::Close && watched == &window_) {
        // The close is recorded and swallowed, because the window must outlive the command still
        // running beneath the nested event loop.
        closeRequested_ = true;
        GiveUp();
        event->ignore();
        return true;
    }
    if (!IsUserInput(event->type()) || IsInDialog(watched)) return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) GiveUp();
    return true;
}

// Before the first Show, dialog_ is null and matches no object, so input is held back during the
// delay too.
bool WaitDialog::IsInDialog(QObject* object) const {
    for (QObject* at = object; at; at = at->parent())
        if (at == dialog_) return true;
    return false;
}

void WaitDialog::GiveUp() {
    if (waiting_ && giveUp_) giveUp_();
}

}  // namespace ui
