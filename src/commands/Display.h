#pragma once

#include <string>

namespace commands {

// What the commands need of the window. Errors are not shown through this
// interface: an error that leaves a command propagates as an exception, and the
// application's default error display shows it.
class Display {
public:
    virtual ~Display() = default;
    // Sets the progress label's text and repaints it at once, before returning.
    virtual void ShowProgress(const std::string& text) = 0;
    // Shows a modal message box with `text` and an OK button; returns when closed.
    virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace commands
