#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace uitest {

// What a focus indicator adds to a picture: the pixels in `region` that
// differ between the control drawn focused and unfocused, its ink (of the
// colours that make up a tenth or more of it, the one that differs most from
// what it covers) and how that
// ink contrasts with the unchanged pixels next to the indicator and with what
// its pixels show unfocused. Only colours that make up a tenth or more of the
// neighbours (or of the unfocused pixels) count, so the soft edges of text
// nearby do not. tools/a11y/focus-contrast.py measures screenshots the same way.
struct RingContrast {
    int pixels = 0;  // that differ
    QColor ink;
    double againstSurroundings = 1;  // the weakest
    double againstUnfocused = 1;     // the weakest
};

RingContrast MeasureRing(const QImage& focused, const QImage& unfocused, const QRect& region);

}  // namespace uitest
