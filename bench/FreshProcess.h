#pragma once

// Runs this very executable again as a child process and collects what it
// writes to standard output: benchmarks that need one window per sample, with
// nothing left from earlier samples in the process, measure inside the child.

#include <string>
#include <vector>

namespace benchtable {

// Starts /proc/self/exe with `arguments`, waits for it and returns its
// standard output. Its standard error stays the caller's. Raises
// std::runtime_error when it cannot start or does not end with status 0.
std::string RunThisExecutable(const std::vector<std::string>& arguments);

}  // namespace benchtable
