#pragma once

// How long the window keeps the user waiting for an answer, measured the way
// a window manager tells a hung program: another thread posts an event to
// the window's thread every 50 ms, and each event notes how long it waited
// before the window's thread handled it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace benchtable {

class Pinger : public QObject {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kPingEvery = std::chrono::milliseconds(50);

    Pinger() {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                QCoreApplication::postEvent(this, new Ping);
                std::this_thread::sleep_for(kPingEvery);
            }
        });
    }
    ~Pinger() override {
        stop_.store(true);
        thread_.join();
        QCoreApplication::removePostedEvents(this);
    }
    Pinger(const Pinger&) = delete;
    Pinger& operator=(const Pinger&) = delete;

    // The longest time one event waited so far.
    double LongestWaitSeconds() const { return longest_; }

    bool event(QEvent* event) override {
        if (event->type() != Ping::Kind()) return QObject::event(event);
        longest_ = std::max(longest_, std::chrono::duration<double>(Clock::now() -
                                                                    static_cast<Ping*>(event)->posted).count());
        return true;
    }

private:
    // An event stamped when it was posted.
    class Ping : public QEvent {
    public:
        static QEvent::Type Kind() {
            static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
            return kind;
        }
        Ping() : QEvent(Kind()), posted(Clock::now()) {}
        Clock::time_point posted;
    };

    std::atomic<bool> stop_{false};
    std::thread thread_;
    double longest_ = 0;
};

}  // namespace benchtable
