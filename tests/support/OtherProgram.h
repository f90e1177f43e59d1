#pragma once
// Another program on the same database file: the other_program helper
// (OtherProgramMain.cpp) started as a process of its own. POSIX only.

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class OtherProgramRun {
public:
    // Starts the helper at `program` on the database at `path` with `steps`.
    OtherProgramRun(const std::string& program, const std::string& path, const std::vector<std::string>& steps);
    // Tells a holder to let go and waits for the helper to end.
    ~OtherProgramRun();
    OtherProgramRun(const OtherProgramRun&) = delete;
    OtherProgramRun& operator=(const OtherProgramRun&) = delete;

    // Waits until a hold step says it holds its lock; raises when the helper
    // ends or says something else first.
    void WaitUntilHolding();
    // Tells a holder to let go, waits for the helper to end and returns ""
    // when every step succeeded, else what it said.
    std::string Finish();

private:
    std::string ReadLine();

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string output_;
};

// Runs the helper to its end; "" when every step succeeded, else what it said.
std::string RunOtherProgram(const std::string& program, const std::string& path,
                            const std::vector<std::string>& steps);

}  // namespace testsupport
