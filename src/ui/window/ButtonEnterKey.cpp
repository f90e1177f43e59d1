#include "ui/window/ButtonEnterKey.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace ui {

ButtonEnterKey::ButtonEnterKey(QAbstractButton& button) : QObject(&button), button_(button) {
    button_.installEventFilter(this);
}

bool ButtonEnterKey::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &button_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Only a plain Enter (on the main block or the keypad): with Ctrl, Alt
    // or Shift it means something else, or nothing.
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !button_.isEnabled()) return false;
    button_.click();
    return true;
}

}  // namespace ui
