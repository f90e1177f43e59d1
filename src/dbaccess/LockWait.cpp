#include "dbaccess/LockWait.h"

#include <algorithm>
#include <array>

namespace dbaccess {

namespace {

// The engine's own busy timeout tries again after these pauses: quick at
// first, for a lock held an instant, then at most ten times a second.
constexpr std::array<int, 12> kPausesMs{1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

}  // namespace

std::optional<int> LockWaitSchedule::NextTryMs(int attempt, int timeoutMs, Clock::time_point now) {
    if (attempt <= 0) began_ = now;
    const int left = timeoutMs - WaitedMs(now);
    if (left <= 0) return std::nullopt;
    const std::size_t step = std::min<std::size_t>(static_cast<std::size_t>(std::max(attempt, 0)), kPausesMs.size() - 1);
    return std::min(left, kPausesMs[step]);
}

int LockWaitSchedule::WaitedMs(Clock::time_point now) const {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - began_).count());
}

}  // namespace dbaccess
