#pragma once

#include <initializer_list>

#include <QColor>
#include <QProxyStyle>

class QPalette;

namespace ui {

// The contrast ratio of two opaque colours as WCAG 2 defines it, from their
// relative luminance: 1 for the same colour up to 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);

// The contrast that text needs (WCAG 2, level AA); a focus ring needs 3:1.
constexpr double kGoodContrast = 4.5;

// The colour a focus ring is drawn in: the first of the palette's text,
// window text and button text colours, black and white whose contrast against
// every colour in `backgrounds` reaches kGoodContrast, or where none does, the
// one whose weakest contrast is the highest. Backgrounds that are not valid
// colours are skipped.
QColor FocusRingColour(const QPalette& palette, std::initializer_list<QColor> backgrounds);

// The application's style with a keyboard focus that can always be seen: the
// focused button, the current cell of a focused grid, a focused text field
// (the grid's cell editor) and any other focus frame get a solid ring
// kRingWidth pixels wide, drawn whenever the control has the focus (not only
// once the keyboard has moved it) in the colour that contrasts best with what
// lies around it (FocusRingColour), so at least 3:1 in the light and the dark
// palette alike. Everything else is drawn by the style it wraps. UI thread
// only.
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
