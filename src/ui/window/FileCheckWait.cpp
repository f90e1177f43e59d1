#include "ui/window/FileCheckWait.h"

#include <optional>
#include <thread>

#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QWidget>

namespace ui {

namespace {

// How often the dialog's figures are brought up to date.
constexpr int kProgressEveryMs = 100;
// The progress bar's steps: tenths of a percent.
constexpr int kProgressSteps = 1000;

QString FileName(const dbaccess::FileCheck& check) {
    return QFileInfo(QString::fromStdString(check.Path())).fileName();
}

}  // namespace

FileCheckWait::FileCheckWait(QWidget& window) : QObject(&window), dialog_(window, kDialogName) {}

FileCheckWait::~FileCheckWait() = default;

void FileCheckWait::RunToEnd(dbaccess::FileCheck& check) noexcept {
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
        dialog_.Begin([this] { Cancel(); });
        QTimer progress;
        connect(&progress, &QTimer::timeout, this, &FileCheckWait::ShowProgress);
        progress.start(kProgressEveryMs);
        if (WaitDialog::ShowAfterMs() == 0) ShowProgress();
        loop.exec();
    } catch (...) {
        // No memory for the waiting: the window waits for the check.
    }
    // The loop may also end because the application is quitting: then the
    // check need not go on.
    if (!check.Finished()) check.Cancel();
    worker->join();
    dialog_.End();
    running_ = nullptr;
}

void FileCheckWait::Cancel() {
    if (!running_) return;
    running_->Cancel();
    dialog_.SetText(tr("Cancelling the check of %1; nothing will be written to it.").arg(FileName(*running_)));
}

void FileCheckWait::ShowProgress() {
    if (!running_ || running_->Cancelled() || sinceStart_.elapsed() < WaitDialog::ShowAfterMs()) return;
    const QString file = FileName(*running_);
    const QLocale locale;
    const double done = running_->Progress();
    dialog_.Show(tr("Checking %1 (%2) before writing to it: %3 done.")
                     .arg(file, locale.formattedDataSize(static_cast<qint64>(running_->FileBytes())),
                          locale.toString(static_cast<int>(done * 100)) + locale.percent()),
                 tr("Share of %1 checked").arg(file), static_cast<int>(done * kProgressSteps), kProgressSteps);
}

}  // namespace ui
