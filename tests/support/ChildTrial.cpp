/*
 * Runs each trial in a forked child and carries its result back as three lines of text, which the
 * parent parses into a ChildTrial. The sweep repeats this for n = 1, 2, ... and tallies every
 * parsed result in the report, until a trial injects no fault.
 */
#include "support/ChildTrial.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/ChildProcess.h"

namespace reliability {

// One line each: the child's own texts hold no line breaks.
std::optional<ChildTrial> RunChildTrial(const std::function<ChildTrial()>& trial, std::int64_t n,
                                        std::chrono::seconds limit) {
    const testsupport::ChildExit child = testsupport::RunInChild(
        [&] {
            // Runs in the child's copy of memory, so only the returned text reaches the parent; a
            // test failure recorded here would be lost with the child.
            const ChildTrial done = trial();
            return std::to_string(done.injected) + "\n" + done.outcome + "\n" + done.problems;
        },
        limit);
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
    std::getline(lines, reported.problems);
    reported.injected = std::stoll(injected);
    return reported;
}

void RunChildSweep(SweepReport& report, const std::function<ChildTrial(std::int64_t n)>& trial,
                   std::chrono::seconds limit) {
    constexpr std::int64_t kLimit = 100000;  // far beyond the allocations of any work swept
    for (std::int64_t n = 1; n <= kLimit; ++n) {
        const std::optional<ChildTrial> done = RunChildTrial([&] { return trial(n); }, n, limit);
        if (!done) {
            // RunChildTrial has already added the failure, so the test fails even though this
            // return skips the end check.
            if (report.Trials() == 0) return;
            continue;
        }
        // "raised kept" gives the kind "raised" and the note "kept"; an empty outcome counts as
        // failed.
        std::istringstream words(done->outcome);
        std::string kind;
        words >> kind;
        const bool failed = kind != "succeeded";
        report.AddTrial(done->injected, failed);
        if (failed) report.Note(kind);
        for (std::string note; words >> note;) report.Note(note);
        EXPECT_EQ(done->problems, "") << "allocation " << n << " (" << done->outcome << ")";
        if (done->injected == 0) break;
    }
    report.ExpectSweptToTheEnd();
}

}  // namespace reliability
