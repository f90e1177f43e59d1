#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace uitest {

// What a focus indicator adds to a picture: the pixels in `region` that
// differ between the control drawn focused and unfocused, the commonest
// colour among them (the indicator's ink) and how that ink contrasts with
// the colours next to it and with what the same pixels show unfocused. Only
// colours that make up a tenth or more of the neighbours (or of the
// unfocused pixels) count, so the soft edges of text nearby do not.
struct RingContrast {
    int pixels = 0;  // in the ink
    QColor ink;
    double againstSurroundings = 1;  // the weakest
    double againstUnfocused = 1;     // the weakest
};

RingContrast MeasureRing(const QImage& focused, const QImage& unfocused, const QRect& region);

}  // namespace uitest
