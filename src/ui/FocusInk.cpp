/*
 * Rates each candidate ink by its lowest contrast over the given backgrounds, so a single poor
 * background is enough to pass over a colour that suits the others.
 */
#include "ui/FocusInk.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPalette>

namespace ui {

namespace {

// Undoes the sRGB gamma of a channel in 0..1, since the luminance weights below hold for linear
// light.
double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& colour) {
    return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) + 0.0722 * Linear(colour.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // Lighter over darker makes the argument order irrelevant, and 0.05 keeps black from dividing
    // by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor FocusInk(const QPalette& palette, std::initializer_list<QColor> backgrounds) {
    const QColor candidates[] = {palette.color(QPalette::Text), palette.color(QPalette::WindowText),
                                 palette.color(QPalette::ButtonText), QColor(Qt::black), QColor(Qt::white)};
    QColor best = candidates[0];
    double bestWeakest = -1;
    for (const QColor& ink : candidates) {
        // With no valid background this stays at the maximum, so the palette's text colour is
        // returned at once.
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

}  // namespace ui
