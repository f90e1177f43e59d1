/*
 * Times and weighs benchmark work and turns the results into table rows. Interleaved gathers the
 * seconds its two sides return and reduces them with Median; the Format functions make those
 * figures into the cells that PrintRow writes. Memory takes another path: a child process reads
 * its own resident size before and after the work and sends the difference back as text.
 */
#include "BenchTable.h"

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "support/ChildProcess.h"

namespace benchtable {

void PrintRow(const std::string& name, const std::string& ours, const std::string& baseline,
              const std::string& ratio, const std::string& target) {
    std::printf("| %s | %s | %s | %s | %s |\n", name.c_str(), ours.c_str(), baseline.c_str(), ratio.c_str(),
                target.c_str());
    // Standard output into a pipe or file is block-buffered, so without this a row would appear
    // late and a child forked meanwhile would inherit it unwritten.
    std::fflush(stdout);
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string FormatSeconds(double seconds) {
    char text[32];
    if (seconds >= 1.0)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.3g us", seconds * 1e6);
    return text;
}

std::string FormatRatio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ratio);
    return text;
}

std::string FormatMegabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

std::string FormatThousands(long n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one at i = 1
        // (six left) and at i = 4 (three left). The test for i > 0 keeps 123456 from starting with
        // one.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// Sorts its own copy, so the caller's values stay in round order. An even count gives the mean of
// the middle two: 1, 2, 4, 10 gives 3.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Medians Interleaved(int rounds, const std::function<double()>& ours, const std::function<double()>& baseline) {
    std::vector<double> oursTimes;
    std::vector<double> baselineTimes;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            oursTimes.push_back(ours());
            baselineTimes.push_back(baseline());
        } else {
            baselineTimes.push_back(baseline());
            oursTimes.push_back(ours());
        }
        // A round whose baseline took no measurable time adds no ratio; if that is every round,
        // the median ratio is 0.
        if (baselineTimes.back() > 0) ratios.push_back(oursTimes.back() / baselineTimes.back());
    }
    return {Median(oursTimes), Median(baselineTimes), Median(ratios)};
}

double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    // The first two fields are total and resident size, counted in pages. If the file cannot be
    // read, the result is 0.
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double ResidentGrowthInChild(const std::function<void()>& prepare, const std::function<void()>& work) {
    const testsupport::ChildExit child = testsupport::RunInChild(
        [&] {
            prepare();
            malloc_trim(0);
            const double before = ResidentBytes();
            work();
            malloc_trim(0);
            char growth[32];
            // The child's memory is its own, so the figure leaves it as text in whole bytes, which
            // the parent parses once the exit status is known to be 0.
            std::snprintf(growth, sizeof growth, "%.0f", ResidentBytes() - before);
            return std::string(growth);
        },
        std::chrono::hours(1));
    if (!child.ExitedWith(0)) throw std::runtime_error("memory run failed: " + child.report);
    return std::stod(child.report);
}

bool SmokeRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--smoke") == 0) return true;
    return false;
}

}  // namespace benchtable
