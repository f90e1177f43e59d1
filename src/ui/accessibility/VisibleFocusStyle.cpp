/*
 * Draws keyboard focus as a solid ring in place of the wrapped style's own mark. For a focused
 * button or text field the wrapped style first paints a copy of the option without the focus
 * state, then the ring goes on top; a focus frame is replaced by the ring outright. The ring's
 * colour is worked out at each drawing from the option's palette, so a palette change needs no
 * further step.
 */
#include "ui/accessibility/VisibleFocusStyle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QStyleOption>

namespace ui {

namespace {

// Undoes the sRGB transfer curve for a channel from 0 to 1; luminance is a weighted sum of linear
// light, not of stored values.
double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& colour) {
    return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) + 0.0722 * Linear(colour.blueF());
}

void DrawRing(QPainter& painter, const QRect& outer, const QColor& ink) {
    const int w = VisibleFocusStyle::kRingWidth;
    // Below two ring widths (4 pixels) either way, opposite sides would overlap, so nothing is
    // drawn.
    if (outer.width() < 2 * w || outer.height() < 2 * w) return;
    painter.save();
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), w), ink);
    // QRect's bottom() and right() are the last pixel inside: with top 0 and height 10, bottom()
    // is 9 and this strip covers rows 8 and 9.
    painter.fillRect(QRect(outer.left(), outer.bottom() - w + 1, outer.width(), w), ink);
    // The side strips leave out the corners, which the top and bottom strips have already painted.
    painter.fillRect(QRect(outer.left(), outer.top() + w, w, outer.height() - 2 * w), ink);
    painter.fillRect(QRect(outer.right() - w + 1, outer.top() + w, w, outer.height() - 2 * w), ink);
    painter.restore();
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor FocusRingColour(const QPalette& palette, std::initializer_list<QColor> backgrounds) {
    const QColor candidates[] = {palette.color(QPalette::Text), palette.color(QPalette::WindowText),
                                 palette.color(QPalette::ButtonText), QColor(Qt::black), QColor(Qt::white)};
    QColor best = candidates[0];
    // Lower than any contrast ratio, so the first candidate always replaces it.
    double bestWeakest = -1;
    for (const QColor& ink : candidates) {
        // An ink counts by its worst background. With luminances 1 and 0.18, black scores 21 and
        // 4.6, so 4.6 is its weakest and still passes. With no valid background this stays at the
        // maximum and the palette's text colour is returned.
        double weakest = std::numeric_limits<double>::max();
        for (const QColor& background : backgrounds)
            if (background.isValid()) weakest = std::min(weakest, ContrastRatio(ink, background));
        // The theme's own colours first, while they read well.
        if (weakest >= kGoodContrast) return ink;
        if (weakest > bestWeakest) {
            best = ink;
            bestWeakest = weakest;
        }
    }
    return best;
}

VisibleFocusStyle::VisibleFocusStyle(QStyle* base) : QProxyStyle(base) {}

void VisibleFocusStyle::Install() {
    QStyle* current = QApplication::style();
    if (qobject_cast<VisibleFocusStyle*>(current)) return;
    // The wrapper owns its base, so it gets a new instance made by name instead of the one in use.
    // A name the factory does not know gives null, which wraps the default style.
    QApplication::setStyle(new VisibleFocusStyle(QStyleFactory::create(current->name())));
}

void VisibleFocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button || !(button->state & State_HasFocus)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The wrapped style's own focus mark (a tinted outline, a dotted frame)
    // gives way to the ring.
    QStyleOptionButton unfocused = *button;
    // Changed on a copy, as the caller's option is const. With the state left on, the wrapped
    // style could ask for a focus frame as well, which drawPrimitive would turn into a second
    // ring.
    unfocused.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &unfocused, painter, widget);
    const QPalette& palette = button->palette;
    const int inset = kButtonRingInset;
    // An 80 by 24 button gets a ring of 76 by 20. Both the button's face and the window colour
    // count as its surroundings.
    DrawRing(*painter, button->rect.adjusted(inset, inset, -inset, -inset),
             FocusRingColour(palette, {palette.color(QPalette::Button), palette.color(QPalette::Window)}));
}

void VisibleFocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const {
    const auto* field = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element == PE_PanelLineEdit && field && (field->state & State_HasFocus)) {
        // A text field, such as the grid's cell editor, which has no frame:
        // the ring inside its edges instead of the wrapped style's mark.
        QStyleOptionFrame unfocused = *field;
        unfocused.state &= ~State_HasFocus;
        QProxyStyle::drawPrimitive(element, &unfocused, painter, widget);
        const QPalette& palette = field->palette;
        DrawRing(*painter, field->rect,
                 FocusRingColour(palette, {palette.color(QPalette::Base), palette.color(QPalette::Window)}));
        return;
    }
    // From here on the focus state is not looked at: being asked for a focus frame is reason
    // enough to draw the ring.
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Inside the frame lies what it marks (a selected cell's highlight, say),
    // outside the view's or the window's background.
    const auto* frame = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
    const QPalette& palette = option->palette;
    // Without a focus-rect option the colour stays invalid, and FocusRingColour skips it.
    const QColor marked = frame ? frame->backgroundColor : QColor();
    // DataGrid passes itself as the widget when it rings its whole viewport, so Base is used there
    // too.
    const QColor around = palette.color(qobject_cast<const QAbstractItemView*>(widget) ? QPalette::Base : QPalette::Button);
    DrawRing(*painter, option->rect, FocusRingColour(palette, {marked, around, palette.color(QPalette::Window)}));
}

}  // namespace ui
