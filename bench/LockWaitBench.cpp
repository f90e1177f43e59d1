// What the user waits for while another program holds the lock a command
// needs: whether the window keeps answering. Another program (a process of
// its own) holds the file's lock for 3 s after the click; the command waits
// for it and then ends as usual. The same command on a file nobody holds is
// the baseline. Rows for the table of ./build.sh bench (format: BenchTable.h).
//   build-bench/bench/lock_wait_bench           a 3 s hold
//   build-bench/bench/lock_wait_bench --smoke   a short one, one round
//
// The window's answer is measured as WindowAnswer.h says.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "BenchTable.h"
#include "WindowAnswer.h"
#include "support/AnsweredBoxes.h"
#include "support/OtherProgram.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/window/Unit1.h"

namespace {

using benchtable::FormatRatio;
using benchtable::FormatSeconds;
using benchtable::Median;
using benchtable::PrintRow;

struct Sizes {
    std::chrono::milliseconds hold{3000};
    int rounds = 3;
};

struct CommandCase {
    const char* name;
    QPushButton* TForm1::*button;
    const char* hold;  // the other program's step: what keeps this command waiting
};

const CommandCase kCommands[] = {
    {"\"clear data\"", &TForm1::Button12, "hold-write:10"},
    {"\"insert 50\"", &TForm1::Button1, "hold-write:10"},
    {"\"all\"", &TForm1::Button2, "hold-exclusive:10"},
};

struct Sample {
    double longestWaitSeconds = 0;  // for the window's answer, from the click to the command's end
    double wallSeconds = 0;         // click to the command's end
};

// A new window on `path` ("Connect" clicked), then the command; with `hold`,
// another program holds the lock from before the click until `holdFor` has passed.
Sample TimeCommand(const std::string& path, const CommandCase& command, const char* hold,
                   std::chrono::milliseconds holdFor) {
    testsupport::AnsweredBoxes boxes([](const testsupport::SeenBox& box) {
        std::fprintf(stderr, "a message box said: %s\n", box.text.toUtf8().constData());
        std::_Exit(2);
    });
    TForm1 form(path);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "the window was never shown\n");
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QTest::qWait(100);
    std::optional<testsupport::OtherProgramRun> other;
    if (hold) {
        other.emplace(DBTEST_OTHER_PROGRAM, path, std::vector<std::string>{hold});
        other->WaitUntilHolding();
    }
    std::jthread release;
    Sample sample;
    {
        benchtable::Pinger pinger;
        QTest::qWait(120);  // the pings reach the window before the click
        // The other program lets go `holdFor` after the click.
        if (other)
            release = std::jthread([&other, holdFor] {
                std::this_thread::sleep_for(holdFor);
                if (const std::string said = other->Finish(); !said.empty())
                    std::fprintf(stderr, "the other program said: %s\n", said.c_str());
            });
        sample.wallSeconds = benchtable::WallSecondsOf([&] { QTest::mouseClick(form.*command.button, Qt::LeftButton); });
        QTest::qWait(120);  // and the last one after it
        sample.longestWaitSeconds = pinger.LongestWaitSeconds();
    }
    if (release.joinable()) release.join();
    if (hold && sample.wallSeconds < std::chrono::duration<double>(holdFor).count())
        std::fprintf(stderr, "%s ended before the other program let go\n", command.name);
    form.zq1.Close();
    return sample;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Sizes sizes;
    if (benchtable::SmokeRun(argc, argv)) sizes = Sizes{std::chrono::milliseconds(400), 1};
    testsupport::TempDir dir;
    int files = 0;
    // A new file for each sample, so that each window's first write checks it alike.
    auto newFile = [&] {
        const std::string path = dir.File("test" + std::to_string(++files) + ".s3db");
        testsupport::CreateSampleDatabase(path, {"a", "b", "c"});
        return path;
    };
    for (const CommandCase& command : kCommands) {
        std::vector<double> heldWaits, freeWaits, heldWalls;
        for (int round = 0; round < sizes.rounds; ++round) {
            const Sample held = TimeCommand(newFile(), command, command.hold, sizes.hold);
            const Sample free = TimeCommand(newFile(), command, nullptr, sizes.hold);
            heldWaits.push_back(held.longestWaitSeconds);
            freeWaits.push_back(free.longestWaitSeconds);
            heldWalls.push_back(held.wallSeconds);
        }
        std::fprintf(stderr, "lock_wait_bench: %s took %s while held\n", command.name,
                     FormatSeconds(Median(heldWalls)).c_str());
        const double held = Median(heldWaits);
        const double free = Median(freeWaits);
        PrintRow("the longest wait for the window's answer (an event posted every 50 ms) during " +
                     std::string(command.name) + " while another program holds the lock for " +
                     FormatSeconds(std::chrono::duration<double>(sizes.hold).count()) + " vs on a file nobody holds",
                 FormatSeconds(held), FormatSeconds(free), FormatRatio(held / free), "ours <= 250 ms");
    }
    return 0;
}
