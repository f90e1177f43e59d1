#pragma once

#include <initializer_list>

#include <QColor>

class QPalette;

namespace ui {

// The contrast ratio of two opaque colours as WCAG 2 defines it, from their
// relative luminance: 1 for the same colour up to 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);

// The contrast that text needs (WCAG 2, level AA); a focus ring needs 3:1.
constexpr double kGoodContrast = 4.5;

// The colour a focus indicator is drawn in: the first of the palette's text,
// window text and button text colours, black and white whose contrast against
// every colour in `backgrounds` reaches kGoodContrast, or where none does, the
// one whose weakest contrast is the highest. Backgrounds that are not valid
// colours are skipped.
QColor FocusInk(const QPalette& palette, std::initializer_list<QColor> backgrounds);

}  // namespace ui
