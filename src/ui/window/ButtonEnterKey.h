#pragma once

#include <QObject>

class QAbstractButton;

namespace ui {

// Enter and keypad Enter press the button that has the keyboard focus, as
// Space does, in a plain window too (Qt's buttons answer Enter only in
// dialogs). Installed as an event filter on each button, which owns it.
class ButtonEnterKey : public QObject {
    Q_OBJECT
public:
    explicit ButtonEnterKey(QAbstractButton& button);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton& button_;
};

}  // namespace ui
