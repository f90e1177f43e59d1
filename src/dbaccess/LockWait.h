#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace dbaccess {

// How far a connection's wait for another program's lock on its database
// file has come.
struct LockWaitState {
    std::string_view path;  // the database file, as the connection names it
    int waitedMs = 0;       // since the wait began
    int timeoutMs = 0;      // when the connection gives up (its busy timeout)
    int nextTryMs = 0;      // how long until it tries the lock again
};

// Waits while a statement waits for another program's lock, keeping the
// calling thread free for whatever it must go on doing meanwhile (a window
// keeps painting and answering, says what it waits for and lets the user give
// up). Without a waiter the connection sleeps.
class LockWaiter {
public:
    virtual ~LockWaiter() = default;
    // Called again and again while the engine waits, on the connection's
    // thread, from inside the engine: returns after about state.nextTryMs,
    // true to try the lock again, false to give the wait up at once (the
    // statement then fails as busy, as at the timeout). Must neither raise
    // nor use the connection or its queries.
    virtual bool WaitForLock(const LockWaitState& state) noexcept = 0;
};

// One wait for a lock, as the engine retries it: when to try again, and when
// the busy timeout has passed. The engine counts its retries of one lock from
// 0; the wait is measured on the clock from the first.
class LockWaitSchedule {
public:
    using Clock = std::chrono::steady_clock;

    // For the engine's retry number `attempt` of a lock: how long to wait
    // before trying again, or nullopt once `timeoutMs` has passed since
    // attempt 0 (at once when it is 0).
    std::optional<int> NextTryMs(int attempt, int timeoutMs, Clock::time_point now);
    // Since attempt 0 of the current wait.
    int WaitedMs(Clock::time_point now) const;

private:
    Clock::time_point began_{};
};

}  // namespace dbaccess
