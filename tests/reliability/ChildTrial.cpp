/*
 * Carries a trial's result out of a forked child as three lines of text and parses them back in
 * the parent, since what the child sets in its own memory never reaches the parent.
 */
#include "ChildTrial.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/ChildProcess.h"

namespace reliability {

// One line each: the child's own texts hold no line breaks.
std::optional<ChildTrial> RunChildTrial(const std::function<ChildTrial()>& trial, std::int64_t n,
                                        std::chrono::seconds limit) {
    const testsupport::ChildExit child = testsupport::RunInChild(
        [&] {
            const ChildTrial done = trial();
            return std::to_string(done.injected) + "\n" + done.outcome + "\n" + done.problems;
        },
        limit);
    // Must come before the parsing: a child that ended early may have left no number for stoll,
    // which would then throw.
    if (!child.ExitedWith(0)) {
        ADD_FAILURE() << "allocation " << n << ": the trial ended "
                      << (child.hung ? "hung" : "with status " + std::to_string(child.status)) << ": " << child.report;
        return std::nullopt;
    }
    std::istringstream lines(child.report);
    std::string injected;
    ChildTrial reported;
    std::getline(lines, injected);
    std::getline(lines, reported.outcome);
    // With no problems the report ends after the second line break, as in "1\nraised\n"; this read
    // then fails and leaves the text empty.
    std::getline(lines, reported.problems);
    reported.injected = std::stoll(injected);
    return reported;
}

}  // namespace reliability
