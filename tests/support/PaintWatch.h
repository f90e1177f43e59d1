#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace testsupport {

// Notes whether the watched widget has had a paint event since it was made.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
    ~PaintWatch() override { widget_.removeEventFilter(this); }
    bool Painted() const { return painted_; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    QWidget& widget_;
    bool painted_ = false;
};

}  // namespace testsupport
