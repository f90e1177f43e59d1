#pragma once

// One sample taken in a process of its own, on a window of its own: what the
// user waits for after clicking "all", in wall-clock time. Runs inside the
// child process that bench/FirstScreenBench.cpp starts per sample; needs a
// QApplication.

#include <string>
#include <vector>

namespace windowprobe {

struct FirstScreen {
    double wallSeconds = 0;       // the click on "all" to the start of the first paint showing rows
    double processorSeconds = 0;  // the UI thread's processor time over the same span
};

// Shows the window on `database`, clicks "Connect", lets the window settle,
// then clicks "all" and times it. With `trace`, every event the application
// delivers in between is written to standard error with its time.
FirstScreen TimeFirstScreen(const std::string& database, bool trace);

struct KeyWaits {
    std::vector<double> whileReading;  // seconds from a key press being posted until the grid gets it
    std::vector<double> idle;          // the same once the reading has ended
};

// Clicks "all" on `database` and, from the first screen on, has another
// thread press Down or Up on the grid at random moments, the way input from
// the window system arrives, until the idle reading has read every row; then
// as many presses on the idle window.
KeyWaits TimeKeyPresses(const std::string& database);

}  // namespace windowprobe
