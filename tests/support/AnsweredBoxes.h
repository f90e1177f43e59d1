#pragma once

#include <functional>
#include <vector>

#include <QMessageBox>
#include <QString>

#include "ui/window/MessageBoxes.h"

namespace testsupport {

// What a message box showed when it was answered.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    int buttonCount;
    bool centredOnScreen;
};

// Answers every message box the program shows while it lives, with OK, at
// once and the way a user would see it; keeps what each one showed and hands
// it to `onEach` (if given) first. Nests: the answerer before it takes over
// again when it goes. UI thread only.
class AnsweredBoxes {
public:
    explicit AnsweredBoxes(std::function<void(const SeenBox&)> onEach = {});
    ~AnsweredBoxes();
    AnsweredBoxes(const AnsweredBoxes&) = delete;
    AnsweredBoxes& operator=(const AnsweredBoxes&) = delete;

    const std::vector<SeenBox>& Seen() const { return seen_; }

private:
    void Answer(const QMessageBox& box);

    std::function<void(const SeenBox&)> onEach_;
    std::vector<SeenBox> seen_;
    ui::MessageBoxReader previous_;
};

}  // namespace testsupport
