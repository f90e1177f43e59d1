/*
 * Compares two pictures of the same control, pixel by pixel, to find what focus adds and how well
 * it stands out. MeasureRing takes the most frequent new colour as the ink, collects the pixels
 * drawn in it, then tallies the colours beside them and those they replaced. WeakestContrast
 * reduces each tally to its lowest ratio.
 */
#include "FocusContrast.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "ui/FocusInk.h"

namespace uitest {

namespace {

using Counts = std::map<QRgb, int>;

// The weakest contrast of `ink` with the colours that make up a tenth or
// more of `counts`.
double WeakestContrast(const QColor& ink, const Counts& counts) {
    int total = 0;
    for (const auto& [colour, count] : counts) total += count;
    // Of 200 pixels counted, a colour needs 20 to matter: 20 * 10 reaches 200, 19 * 10 does not.
    double weakest = std::numeric_limits<double>::max();
    for (const auto& [colour, count] : counts)
        if (count * 10 >= total) weakest = std::min(weakest, ui::ContrastRatio(ink, QColor::fromRgb(colour)));
    return total == 0 ? 1 : weakest;
}

}  // namespace

RingContrast MeasureRing(const QImage& focusedImage, const QImage& unfocusedImage, const QRect& region) {
    const QImage focused = focusedImage.convertToFormat(QImage::Format_RGB32);
    const QImage unfocused = unfocusedImage.convertToFormat(QImage::Format_RGB32);
    // Clipped to both pictures, so that no pixel is read outside either.
    const QRect area = region.intersected(focused.rect()).intersected(unfocused.rect());
    RingContrast result;

    Counts changed;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y)) ++changed[focused.pixel(x, y)];
    if (changed.empty()) return result;
    // On a tie the lowest colour value wins, as the map is sorted by it.
    const QRgb ink = std::max_element(changed.begin(), changed.end(), [](const auto& a, const auto& b) {
                         return a.second < b.second;
                     })->first;
    result.ink = QColor::fromRgb(ink);

    std::set<std::pair<int, int>> ring;
    Counts before;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y) && focused.pixel(x, y) == ink) {
                ring.emplace(x, y);
                ++before[unfocused.pixel(x, y)];
            }
    result.pixels = static_cast<int>(ring.size());

    Counts around;
    const QPoint steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& [x, y] : ring)
        for (const QPoint& step : steps) {
            // A pixel that touches the ring on two sides counts twice; ring pixels are left out,
            // since ink against ink would give a ratio of 1.
            const QPoint next(x + step.x(), y + step.y());
            if (area.contains(next) && !ring.count({next.x(), next.y()})) ++around[focused.pixel(next)];
        }
    result.againstSurroundings = WeakestContrast(result.ink, around);
    result.againstUnfocused = WeakestContrast(result.ink, before);
    return result;
}

}  // namespace uitest
