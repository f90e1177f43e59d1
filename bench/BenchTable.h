#pragma once

// Shared by every executable that adds rows to the table of `./build.sh bench`.
//
// Row format: an executable listed in bench/CMakeLists.txt (TABLE_BENCHES)
// writes its results to standard output as table rows, one per line, each
// exactly five cells:
//
//   | case | ours | baseline | ratio | target |
//
// `ours` and `baseline` are the two measured sides (times, sizes), `ratio` is
// ours / baseline (e.g. "1.07x"), `target` the ratio aimed at (e.g.
// "<= 1.10x", or empty for a figure shown only for comparison). Cells must
// not contain '|'. Everything else an executable has to say (progress, notes)
// goes to standard error. bench/run-table.sh prints the header once and then
// the rows of every listed executable in turn. Each executable accepts
// `--smoke` (tiny sizes, one round) for the test suite; without it, it runs
// the full sizes. A run never fails because a ratio misses its target.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace benchtable {

void PrintRow(const std::string& name, const std::string& ours, const std::string& baseline,
              const std::string& ratio, const std::string& target);

std::string FormatSeconds(double seconds);  // "412 ms", "38.2 us"
std::string FormatRatio(double ratio);      // "1.07x"
std::string FormatMegabytes(double bytes);  // "41.2 MB"
std::string FormatThousands(long n);        // "1,000,000"

double Median(std::vector<double> values);

// Processor seconds (user and system, page faults included) that this thread
// spends on `work`. Time spent waiting, for the disk or while other programs
// have the processor, is not counted: on a busy shared machine a wall-clock
// sample of a millisecond is mostly the scheduler's choice, this is not.
double ThreadCpuSeconds();
template <typename Work>
double SecondsOf(Work&& work) {
    const double start = ThreadCpuSeconds();
    work();
    return ThreadCpuSeconds() - start;
}

// Wall-clock seconds taken by `work`, for figures that include waiting.
template <typename Work>
double WallSecondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Medians {
    double ours = 0;
    double baseline = 0;
    double ratio = 0;  // median of the rounds' ours / baseline
    double Ratio() const { return ratio; }
};

// Runs both sides `rounds` times, alternating which side goes first (ours,
// baseline, baseline, ours, ...), so that a machine that slows down or speeds
// up during the run affects both alike. Each side returns the seconds of the
// part it times (set-up may stay outside). Returns the median of each side
// and the median of the ratios of the rounds' two runs, which run back to
// back and so see the same load on a shared machine.
Medians Interleaved(int rounds, const std::function<double()>& ours, const std::function<double()>& baseline);

// Resident memory of this process in bytes, from /proc/self/statm.
double ResidentBytes();

// Runs `work` in a forked child process and returns the growth of the child's
// resident memory over it, in bytes (after returning freed memory to the
// system before both readings). The child starts from a copy of this process,
// so earlier runs leave nothing behind that the figure would include.
// `prepare` runs before the first reading, `work` between the readings.
double ResidentGrowthInChild(const std::function<void()>& prepare, const std::function<void()>& work);

// True when the arguments ask for the quick run of the test suite.
bool SmokeRun(int argc, char** argv);

}  // namespace benchtable
