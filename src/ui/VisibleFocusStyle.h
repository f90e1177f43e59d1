#pragma once

#include <QProxyStyle>

namespace ui {

// The application's style with a keyboard focus that can always be seen: the
// focused button, the current cell of a focused grid, a focused text field
// (the grid's cell editor) and any other focus frame get a solid ring
// kRingWidth pixels wide, drawn whenever the control
// has the focus (not only once the keyboard has moved it) in the colour of
// the palette that contrasts best with what lies around it (FocusInk), so at
// least 3:1 in the light and the dark palette alike. Everything else is drawn
// by the style it wraps. UI thread only.
class VisibleFocusStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps `base` and owns it; null wraps the platform's default style.
    explicit VisibleFocusStyle(QStyle* base = nullptr);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // Makes the application draw with this style around the one it uses now;
    // does nothing when it already does.
    static void Install();

    static constexpr int kRingWidth = 2;
    // How far inside a button's edge its ring lies: clear of the border the
    // wrapped style draws there.
    static constexpr int kButtonRingInset = 2;
};

}  // namespace ui
