#include "dbaccess/LockWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using dbaccess::LockWaitSchedule;
using namespace std::chrono_literals;

// The schedule tries again quickly at first, then at most every 100 ms, and
// gives up once the timeout has passed since the wait's first try, however
// the pauses added up; a new wait starts the clock again.
TEST(LockWaitScheduleTest, PausesGrowToATenthOfASecondAndEndAtTheTimeout) {
    LockWaitSchedule schedule;
    const auto start = LockWaitSchedule::Clock::now();
    EXPECT_EQ(schedule.NextTryMs(0, 5000, start), std::optional<int>(1));
    EXPECT_EQ(schedule.NextTryMs(1, 5000, start + 1ms), std::optional<int>(2));
    EXPECT_EQ(schedule.NextTryMs(11, 5000, start + 400ms), std::optional<int>(100));
    EXPECT_EQ(schedule.NextTryMs(40, 5000, start + 3000ms), std::optional<int>(100));
    EXPECT_EQ(schedule.WaitedMs(start + 3000ms), 3000);
    // The last pause ends at the timeout, not after it.
    EXPECT_EQ(schedule.NextTryMs(60, 5000, start + 4970ms), std::optional<int>(30));
    EXPECT_EQ(schedule.NextTryMs(61, 5000, start + 5000ms), std::nullopt);

    const auto later = start + 10s;
    EXPECT_EQ(schedule.NextTryMs(0, 5000, later), std::optional<int>(1));
    EXPECT_EQ(schedule.WaitedMs(later + 20ms), 20);
}

TEST(LockWaitScheduleTest, NoTimeoutGivesUpAtOnce) {
    LockWaitSchedule schedule;
    EXPECT_EQ(schedule.NextTryMs(0, 0, LockWaitSchedule::Clock::now()), std::nullopt);
}

}  // namespace
