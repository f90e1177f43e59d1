// The forked-child runner: a child reports how it ended and never runs on in
// the test runner's copy of itself.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "support/ChildProcess.h"

namespace testsupport {
namespace {

TEST(ChildProcessTest, AChildWhoseWorkRaisesFailsAndNeverReturnsIntoTheRunner) {
    const pid_t parent = getpid();
    const ChildExit child = RunInChild([]() -> std::string { throw std::runtime_error("planted failure"); });
    // Only the parent gets here: a child returning into the runner would
    // reach this line in its own process and run the rest of the tests.
    ASSERT_EQ(getpid(), parent);
    EXPECT_FALSE(child.hung);
    EXPECT_TRUE(child.ExitedWith(kWorkRaised)) << "status " << child.status;
    EXPECT_NE(child.report.find("planted failure"), std::string::npos) << child.report;
}

TEST(ChildProcessTest, ReportsTheTextOfAChildThatEndsNormallyAndOneThatHangsOrDies) {
    const ChildExit done = RunInChild([] { return std::string("all well"); });
    EXPECT_TRUE(done.ExitedWith(0));
    EXPECT_EQ(done.report, "all well");

    const ChildExit hung = RunInChild(
        [] {
            pause();
            return std::string();
        },
        std::chrono::seconds(1));
    EXPECT_TRUE(hung.hung);

    const ChildExit killed = RunInChild([]() -> std::string { raise(SIGKILL); return {}; });
    EXPECT_FALSE(killed.ExitedWith(0));
    EXPECT_TRUE(WIFSIGNALED(killed.status));
}

}  // namespace
}  // namespace testsupport
