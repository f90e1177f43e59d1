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
// nearby do not. tools/a11y/focus-contrast.py measures the contrast of
// screenshots the same way.
//
// Also how thick the ring is on each side of `region`: across the middle half
// of the side, the run of ink pixels that differ, from the first one met
// coming in from the region's edge; the thinnest crossing counts.
struct RingContrast {
    int pixels = 0;  // that differ
    QColor ink;
    double againstSurroundings = 1;  // the weakest
    double againstUnfocused = 1;     // the weakest
    int top = 0, bottom = 0, left = 0, right = 0;  // thickness, in pixels
};

RingContrast MeasureRing(const QImage& focused, const QImage& unfocused, const QRect& region);

}  // namespace uitest
