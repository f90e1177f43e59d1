// Preloaded into a program by start_bench (LD_PRELOAD): once the application
// object exists, the end of the first paint of any widget ends the process,
// after writing the time (CLOCK_MONOTONIC, nanoseconds) to standard output.
// The program itself is not changed for it.

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

long long NowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && receiver->isWidgetType()) {
            seen_ = true;
            // Runs once this turn of the event loop, the paint and its flush, is over.
            QTimer::singleShot(0, [] {
                std::printf("%lld\n", NowNanoseconds());
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

void InstallFirstPaint() { QCoreApplication::instance()->installEventFilter(new FirstPaint); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaint)
