// What the user waits for on "all": the first screen of rows and a key press
// during the idle reading, in wall-clock time, one window per process. Rows
// for the table of ./build.sh bench (format: BenchTable.h).
//   build-bench/bench/first_screen_bench           full sizes
//   build-bench/bench/first_screen_bench --smoke   tiny sizes, one round
//   build-bench/bench/first_screen_bench --probe first-screen|first-screen-trace|key-wait DATABASE
//                                                  one sample (what the table runs per process)
//
// Each sample starts this executable again with --probe: a fresh process with
// one window, so no other window's idle reading, timers or warm caches of the
// toolkit run in between. The database files are made once and shared.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>

#include "BenchTable.h"
#include "LargeAndSmallTables.h"
#include "FreshProcess.h"
#include "WindowProbe.h"
#include "support/SampleDatabase.h"
#include "support/TempDir.h"

namespace {

using benchtable::FormatRatio;
using benchtable::FormatSeconds;
using benchtable::FormatThousands;
using benchtable::Median;
using benchtable::PrintRow;

struct Sizes {
    long largeRows = 1000000;
    long smallRows = 50;
    int rounds = 15;
    int keyRounds = 8;  // processes, each pressing keys through one whole reading
};

Sizes SmokeSizes() {
    Sizes sizes;
    sizes.largeRows = 3000;
    sizes.rounds = 1;
    sizes.keyRounds = 1;
    return sizes;
}

std::vector<double> Numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> numbers;
    for (double n = 0; in >> n;) numbers.push_back(n);
    return numbers;
}

// The value below which `share` of the values lie (nearest rank).
double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

// --probe: one sample in this process, written to standard output.
int RunProbe(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s --probe first-screen|first-screen-trace|key-wait DATABASE\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[2];
    const std::string database = argv[3];
    QApplication application(argc, argv);
    if (mode == "first-screen" || mode == "first-screen-trace") {
        const windowprobe::FirstScreen sample = windowprobe::TimeFirstScreen(database, mode == "first-screen-trace");
        std::printf("%.9f %.9f\n", sample.wallSeconds, sample.processorSeconds);
    } else if (mode == "key-wait") {
        const windowprobe::KeyWaits waits = windowprobe::TimeKeyPresses(database);
        for (double w : waits.whileReading) std::printf("%.9f ", w);
        std::printf("\n");
        for (double w : waits.idle) std::printf("%.9f ", w);
        std::printf("\n");
    } else {
        std::fprintf(stderr, "unknown probe %s\n", mode.c_str());
        return 2;
    }
    return 0;
}

struct Sample {
    double wall = 0;
    double processor = 0;
};

Sample FirstScreenInFreshProcess(const std::string& database) {
    const std::vector<double> numbers = Numbers(benchtable::RunThisExecutable({"--probe", "first-screen", database}));
    if (numbers.size() != 2) throw std::runtime_error("the first-screen probe gave no figures");
    return {numbers[0], numbers[1]};
}

void FirstScreen(const Sizes& sizes, const std::string& largePath, const std::string& smallPath) {
    std::vector<Sample> large;
    std::vector<Sample> small;
    benchtable::Interleaved(
        sizes.rounds,
        [&] {
            large.push_back(FirstScreenInFreshProcess(largePath));
            return large.back().wall;
        },
        [&] {
            small.push_back(FirstScreenInFreshProcess(smallPath));
            return small.back().wall;
        });
    // Medians of each side and of the rounds' paired ratios, as Interleaved gives them.
    auto row = [&](const std::string& what, double Sample::*figure, const std::string& target) {
        std::vector<double> ours, baseline, ratios;
        for (std::size_t i = 0; i < large.size(); ++i) {
            ours.push_back(large[i].*figure);
            baseline.push_back(small[i].*figure);
            if (small[i].*figure > 0) ratios.push_back(large[i].*figure / small[i].*figure);
        }
        PrintRow("\"all\" clicked to the start of the first paint showing rows, " + what +
                     ", one window per process: " + FormatThousands(sizes.largeRows) + " rows vs " +
                     FormatThousands(sizes.smallRows) + " rows",
                 FormatSeconds(Median(ours)), FormatSeconds(Median(baseline)), FormatRatio(Median(ratios)), target);
    };
    row("wall-clock time", &Sample::wall, "<= 1.20x");
    row("processor time of the UI thread", &Sample::processor, "");
}

void KeyWait(const Sizes& sizes, const std::string& largePath) {
    std::vector<double> whileReading;
    std::vector<double> idle;
    for (int round = 0; round < sizes.keyRounds; ++round) {
        const std::string output = benchtable::RunThisExecutable({"--probe", "key-wait", largePath});
        const std::size_t lineEnd = output.find('\n');
        const std::vector<double> reading = Numbers(output.substr(0, lineEnd));
        const std::vector<double> after = Numbers(lineEnd == std::string::npos ? "" : output.substr(lineEnd + 1));
        whileReading.insert(whileReading.end(), reading.begin(), reading.end());
        idle.insert(idle.end(), after.begin(), after.end());
    }
    std::fprintf(stderr, "key presses during the reading: %zu, median %s, 95th percentile %s, longest %s\n",
                 whileReading.size(), FormatSeconds(Median(whileReading)).c_str(),
                 FormatSeconds(Percentile(whileReading, 0.95)).c_str(),
                 FormatSeconds(Percentile(whileReading, 1.0)).c_str());
    const double ours = Percentile(whileReading, 0.95);
    const double baseline = Percentile(idle, 0.95);
    const bool measured = !whileReading.empty() && baseline > 0;
    PrintRow("a key press while \"all\" reads " + FormatThousands(sizes.largeRows) +
                 " rows while idle, wall-clock wait until the grid gets it, 95th percentile of " +
                 std::to_string(whileReading.size()) + " presses vs the same once the reading has ended",
             measured ? FormatSeconds(ours) : "no press landed", FormatSeconds(baseline),
             measured ? FormatRatio(ours / baseline) : "",
             "ours < 16 ms");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) return RunProbe(argc, argv);

    const Sizes sizes = benchtable::SmokeRun(argc, argv) ? SmokeSizes() : Sizes();
    const benchtable::LargeAndSmallTables tables(sizes.largeRows, sizes.smallRows);
    const std::string& largePath = tables.large;
    const std::string& smallPath = tables.small;

    FirstScreen(sizes, largePath, smallPath);
    KeyWait(sizes, largePath);
    return 0;
}
