#include "support/AnsweredBoxes.h"

#include <utility>

#include <QRect>
#include <QScreen>

namespace testsupport {

namespace {

// The boxes kept without allocating: a sweep that fails allocations on
// purpose answers its error boxes too, and the answer must not fail.
constexpr std::size_t kBoxesKeptWithoutAllocating = 64;

}  // namespace

AnsweredBoxes::AnsweredBoxes(std::function<void(const SeenBox&)> onEach) : onEach_(std::move(onEach)) {
    seen_.reserve(kBoxesKeptWithoutAllocating);
    previous_ = ui::SetMessageBoxReader([this](const QMessageBox& box) { Answer(box); });
}

AnsweredBoxes::~AnsweredBoxes() { ui::SetMessageBoxReader(std::move(previous_)); }

void AnsweredBoxes::Answer(const QMessageBox& box) {
    const QRect screen = box.screen()->availableGeometry();
    const QPoint offCentre = box.frameGeometry().center() - screen.center();
    seen_.push_back(SeenBox{box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                            static_cast<int>(box.buttons().size()), offCentre.manhattanLength() <= 4});
    if (onEach_) onEach_(seen_.back());
}

}  // namespace testsupport
