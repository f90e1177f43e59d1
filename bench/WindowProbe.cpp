#include "WindowProbe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <utility>

#include <QApplication>
#include <QEventLoop>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>

#include "BenchTable.h"
#include "dbaccess/TZQuery.h"
#include "support/AnsweredBoxes.h"
#include "ui/window/Unit1.h"

namespace windowprobe {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 600000;
// Time for the shown window's own paints and timers before the click, as a
// user takes a moment before clicking; the process is idle by then.
constexpr int kSettleMs = 200;
// How often the key probe looks whether the reading has ended: seldom enough
// to cost nothing, often enough to end soon after.
constexpr int kPollMs = 10;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Runs the application's event loop, the way the program does, until
// `done` holds (asked every kPollMs) or Quit.
class EventLoopUntil {
public:
    explicit EventLoopUntil(std::function<bool()> done) {
        if (done) {
            QObject::connect(&poll_, &QTimer::timeout, &loop_, [this, done] {
                if (done()) loop_.quit();
            });
            poll_.start(kPollMs);
        }
        QTimer::singleShot(kWaitMs, &loop_, &QEventLoop::quit);
    }
    void Run() { loop_.exec(); }
    void Quit() { loop_.quit(); }

private:
    QEventLoop loop_;
    QTimer poll_;
};

// A failing command leaves no sample to take: this says what its message box
// says and ends the process.
class MessageBoxWatch {
public:
    MessageBoxWatch()
        : boxes_([](const testsupport::SeenBox& box) {
              std::fprintf(stderr, "a message box said: %s\n", box.text.toUtf8().constData());
              std::_Exit(2);
          }) {}

private:
    testsupport::AnsweredBoxes boxes_;
};

// The window on `database`, shown, "Connect" clicked, its paints done.
std::unique_ptr<TForm1> SettledForm(const std::string& database) {
    auto form = std::make_unique<TForm1>(database);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) std::fprintf(stderr, "the window was never shown\n");
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QTest::qWait(kSettleMs);
    return form;
}

// Notes the start of the first paint of the grid's viewport that has rows to
// show, and calls `seen` then.
class FirstRowsPaint : public QObject {
public:
    FirstRowsPaint(TForm1& form, std::function<void()> seen) : form_(form), onSeen_(std::move(seen)) {
        form_.DBGrid1->viewport()->installEventFilter(this);
    }
    ~FirstRowsPaint() override { form_.DBGrid1->viewport()->removeEventFilter(this); }
    bool Seen() const { return seen_; }
    Clock::time_point WallTime() const { return wall_; }
    double ProcessorTime() const { return processor_; }

    bool eventFilter(QObject*, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && form_.DBGrid1->model()->rowCount() > 0) {
            wall_ = Clock::now();
            processor_ = benchtable::ThreadCpuSeconds();
            seen_ = true;
            if (onSeen_) onSeen_();
        }
        return false;
    }

private:
    TForm1& form_;
    std::function<void()> onSeen_;
    bool seen_ = false;
    Clock::time_point wall_;
    double processor_ = 0;
};

// Writes every event the application delivers to standard error, with the
// time since the trace began.
class EventTrace : public QObject {
public:
    EventTrace() : start_(Clock::now()) { qApp->installEventFilter(this); }
    ~EventTrace() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
        const char* name = types.valueToKey(event->type());
        std::fprintf(stderr, "%9.1f us  %-24s %s %s\n", 1e6 * SecondsBetween(start_, Clock::now()), name ? name : "?",
                     watched->metaObject()->className(), watched->objectName().toUtf8().constData());
        return false;
    }

private:
    Clock::time_point start_;
};

// A key press as the window system would post it, stamped when it was posted.
class StampedKeyEvent : public QKeyEvent {
public:
    explicit StampedKeyEvent(int key) : QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier), posted(Clock::now()) {}
    const Clock::time_point posted;
};

// Records how long each stamped key press waited before the grid got it.
class KeyArrivals : public QObject {
public:
    explicit KeyArrivals(QTableView& grid) : grid_(grid) { grid_.installEventFilter(this); }
    ~KeyArrivals() override { grid_.removeEventFilter(this); }
    std::vector<double> Take() { return std::exchange(waits_, {}); }
    std::size_t Count() const { return waits_.size(); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (const auto* key = dynamic_cast<const StampedKeyEvent*>(event))
            waits_.push_back(SecondsBetween(key->posted, Clock::now()));
        return false;
    }

private:
    QTableView& grid_;
    std::vector<double> waits_;
};

// Presses Down and Up in turn on the grid from a thread of its own, at random
// moments 20 to 60 ms apart, until it goes.
class KeyPresser {
public:
    explicit KeyPresser(QTableView& grid)
        // Key events name the keyboard they came from; made here, on the UI thread, not by the first event.
        : keyboard_(QInputDevice::primaryKeyboard()),
          thread_([&grid](std::stop_token stop) {
              std::mt19937 random(std::random_device{}());
              std::uniform_int_distribution<int> pauseMicroseconds(20000, 60000);
              for (int n = 0;; ++n) {
                  std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds(random)));
                  if (stop.stop_requested()) break;
                  QCoreApplication::postEvent(&grid, new StampedKeyEvent(n % 2 == 0 ? Qt::Key_Down : Qt::Key_Up));
              }
          }) {}

private:
    const QInputDevice* keyboard_;
    std::jthread thread_;  // asked to stop and joined when the presser goes
};

}  // namespace

FirstScreen TimeFirstScreen(const std::string& database, bool trace) {
    auto form = SettledForm(database);
    MessageBoxWatch boxes;
    EventLoopUntil loop(nullptr);
    FirstRowsPaint paint(*form, [&loop] { loop.Quit(); });
    std::unique_ptr<EventTrace> events;
    if (trace) events = std::make_unique<EventTrace>();
    const Clock::time_point wallStart = Clock::now();
    const double processorStart = benchtable::ThreadCpuSeconds();
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    if (!paint.Seen()) loop.Run();
    events.reset();
    if (!paint.Seen()) {
        std::fprintf(stderr, "the grid never painted its rows\n");
        std::_Exit(2);
    }
    return {SecondsBetween(wallStart, paint.WallTime()), paint.ProcessorTime() - processorStart};
}

KeyWaits TimeKeyPresses(const std::string& database) {
    auto form = SettledForm(database);
    MessageBoxWatch boxes;
    QTableView& grid = *form->DBGrid1;
    KeyArrivals arrivals(grid);
    KeyWaits waits;
    {
        EventLoopUntil loop(nullptr);
        FirstRowsPaint paint(*form, [&loop] { loop.Quit(); });
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        if (!paint.Seen()) loop.Run();
    }
    grid.setFocus(Qt::OtherFocusReason);
    grid.setCurrentIndex(grid.model()->index(0, 1));
    {
        KeyPresser presser(grid);
        EventLoopUntil([&] { return !form->zq1.CanFetchMore(); }).Run();
    }
    QCoreApplication::processEvents();  // presses posted before the presser stopped
    waits.whileReading = arrivals.Take();

    // As many presses on the idle window, for comparison.
    const std::size_t presses = std::max<std::size_t>(waits.whileReading.size(), 3);
    {
        KeyPresser presser(grid);
        EventLoopUntil([&] { return arrivals.Count() >= presses; }).Run();
    }
    QCoreApplication::processEvents();
    waits.idle = arrivals.Take();
    return waits;
}

}  // namespace windowprobe
