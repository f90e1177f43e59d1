#pragma once

#include <string>
#include <vector>

#include "commands/Display.h"

namespace testsupport {

// A display for the commands that keeps everything it was told, in order.
class RecordingDisplay : public commands::Display {
public:
    void ShowProgress(const std::string& text) override { progress.push_back(text); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> progress;
    std::vector<std::string> messages;
};

// A display that shows nothing: for timing the commands alone.
class NullDisplay : public commands::Display {
public:
    void ShowProgress(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
};

}  // namespace testsupport
