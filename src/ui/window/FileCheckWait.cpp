#include "ui/window/FileCheckWait.h"

#include <optional>
#include <thread>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

namespace {

int showDialogAfterMs = 300;
// How often the dialog's figures are brought up to date.
constexpr int kProgressEveryMs = 100;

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

FileCheckWait::FileCheckWait(QWidget& window) : QObject(&window), window_(window) {}

FileCheckWait::~FileCheckWait() = default;

int FileCheckWait::ShowDialogAfterMs() { return showDialogAfterMs; }

int FileCheckWait::SetShowDialogAfterMs(int ms) { return std::exchange(showDialogAfterMs, ms); }

void FileCheckWait::RunToEnd(dbaccess::FileCheck& check) noexcept {
    closeRequested_ = false;
    QEventLoop loop;
    // The check's end reaches the loop as an event, whenever it comes.
    std::optional<std::thread> worker;
    try {
        worker.emplace([&check, &loop] {
            check.Run();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (...) {
        check.Run();  // no thread to be had: the window waits for the check
        return;
    }
    running_ = &check;
    sinceStart_.start();
    try {
        qApp->installEventFilter(this);
        QTimer progress;
        connect(&progress, &QTimer::timeout, this, &FileCheckWait::ShowProgress);
        progress.start(kProgressEveryMs);
        if (showDialogAfterMs == 0) ShowProgress();
        loop.exec();
    } catch (...) {
        // No memory for the waiting: the window waits for the check.
    }
    // The loop may also end because the application is quitting: then the
    // check need not go on.
    if (!check.Finished()) check.Cancel();
    worker->join();
    qApp->removeEventFilter(this);
    delete dialog_;
    running_ = nullptr;
}

bool FileCheckWait::eventFilter(QObject* watched, QEvent* event) {
    if (!running_) return false;
    if (event->type() == QEvent::Close && watched == &window_) {
        closeRequested_ = true;
        Cancel();
        event->ignore();
        return true;
    }
    if (!IsUserInput(event->type()) || IsInDialog(watched)) return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Cancel();
    return true;
}

bool FileCheckWait::IsInDialog(QObject* object) const {
    for (QObject* at = object; at; at = at->parent())
        if (at == dialog_) return true;
    return false;
}

void FileCheckWait::Cancel() {
    if (!running_) return;
    running_->Cancel();
    if (!dialog_) return;
    const QString file = QFileInfo(QString::fromStdString(running_->Path())).fileName();
    dialogText_->setText(tr("Cancelling the check of %1; nothing will be written to it.").arg(file));
}

void FileCheckWait::ShowProgress() {
    if (!running_ || running_->Cancelled() || sinceStart_.elapsed() < showDialogAfterMs) return;
    if (!dialog_) {
        // A label and a Cancel button: the program's Qt for Windows is built
        // without the progress bar and its dialog.
        dialog_ = new QDialog(&window_);
        dialog_->setObjectName(QString::fromLatin1(kDialogName));
        dialog_->setWindowTitle(QApplication::applicationName());
        dialog_->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(dialog_);
        dialogText_ = new QLabel(dialog_);
        layout->addWidget(dialogText_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog_);
        layout->addWidget(buttons);
        // Cancel, Escape and the dialog's own close button all reject it.
        connect(buttons, &QDialogButtonBox::rejected, dialog_.data(), &QDialog::reject);
        connect(dialog_.data(), &QDialog::rejected, this, &FileCheckWait::Cancel);
    }
    const QString file = QFileInfo(QString::fromStdString(running_->Path())).fileName();
    const QLocale locale;
    dialogText_->setText(tr("Checking %1 (%2) before writing to it: %3 read.")
                             .arg(file, locale.formattedDataSize(static_cast<qint64>(running_->FileBytes())),
                                  locale.toString(static_cast<int>(running_->Progress() * 100)) + locale.percent()));
    if (!dialog_->isVisible()) dialog_->show();
}

}  // namespace ui
