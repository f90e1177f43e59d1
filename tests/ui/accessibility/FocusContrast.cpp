#include "FocusContrast.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "ui/accessibility/VisibleFocusStyle.h"

namespace uitest {

namespace {

using Counts = std::map<QRgb, int>;

// The weakest contrast of `ink` with the colours that make up a tenth or
// more of `counts`.
double WeakestContrast(const QColor& ink, const Counts& counts) {
    int total = 0;
    for (const auto& [colour, count] : counts) total += count;
    double weakest = std::numeric_limits<double>::max();
    for (const auto& [colour, count] : counts)
        if (count * 10 >= total) weakest = std::min(weakest, ui::ContrastRatio(ink, QColor::fromRgb(colour)));
    return total == 0 ? 1 : weakest;
}

// The thinnest run of ring pixels met coming in from one side: `count`
// crossings, the c-th starting at `from(c)` and stepping by `step`, each at
// most `depth` pixels long.
template <typename IsRing>
int ThinnestCrossing(const IsRing& isRing, int count, const std::function<QPoint(int)>& from, QPoint step, int depth) {
    int thinnest = std::numeric_limits<int>::max();
    for (int c = 0; c < count; ++c) {
        QPoint at = from(c);
        int i = 0;
        while (i < depth && !isRing(at)) ++i, at += step;
        int run = 0;
        while (i < depth && isRing(at)) ++i, ++run, at += step;
        thinnest = std::min(thinnest, run);
    }
    return count > 0 ? thinnest : 0;
}

}  // namespace

RingContrast MeasureRing(const QImage& focusedImage, const QImage& unfocusedImage, const QRect& region) {
    const QImage focused = focusedImage.convertToFormat(QImage::Format_RGB32);
    const QImage unfocused = unfocusedImage.convertToFormat(QImage::Format_RGB32);
    const QRect area = region.intersected(focused.rect()).intersected(unfocused.rect());
    RingContrast result;

    std::set<std::pair<int, int>> marked;
    Counts colours;
    Counts before;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y)) {
                marked.emplace(x, y);
                ++colours[focused.pixel(x, y)];
                ++before[unfocused.pixel(x, y)];
            }
    result.pixels = static_cast<int>(marked.size());
    if (marked.empty()) return result;

    // The ink: of the colours that make up a tenth or more of the indicator,
    // the one that differs most from what it covers (the full colour of a
    // shape whose edges are blended into the background, not a blended edge).
    // A gradient has no such colour: its commonest stands for it.
    int commonest = 0;
    for (const auto& [colour, count] : colours) commonest = std::max(commonest, count);
    const int share = std::min(result.pixels, commonest * 10);
    double strongest = 0;
    for (const auto& [x, y] : marked) {
        const QRgb shown = focused.pixel(x, y);
        if (colours[shown] * 10 < share) continue;
        const double ratio = ui::ContrastRatio(QColor::fromRgb(shown), QColor::fromRgb(unfocused.pixel(x, y)));
        if (ratio > strongest) {
            strongest = ratio;
            result.ink = QColor::fromRgb(shown);
        }
    }

    Counts around;
    const QPoint steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& [x, y] : marked)
        for (const QPoint& step : steps) {
            const QPoint next(x + step.x(), y + step.y());
            if (area.contains(next) && !marked.count({next.x(), next.y()})) ++around[focused.pixel(next)];
        }
    result.againstSurroundings = WeakestContrast(result.ink, around);
    result.againstUnfocused = WeakestContrast(result.ink, before);

    // Across the middle half of each side, inwards to the region's middle.
    const QRgb ink = result.ink.rgb();
    const auto isRing = [&](QPoint p) { return marked.count({p.x(), p.y()}) && focused.pixel(p) == ink; };
    const int across = area.width() / 2, down = area.height() / 2;
    const int x0 = area.left() + area.width() / 4, y0 = area.top() + area.height() / 4;
    result.top = ThinnestCrossing(isRing, across, [&](int c) { return QPoint(x0 + c, area.top()); }, {0, 1}, down);
    result.bottom =
        ThinnestCrossing(isRing, across, [&](int c) { return QPoint(x0 + c, area.bottom()); }, {0, -1}, down);
    result.left = ThinnestCrossing(isRing, down, [&](int c) { return QPoint(area.left(), y0 + c); }, {1, 0}, across);
    result.right =
        ThinnestCrossing(isRing, down, [&](int c) { return QPoint(area.right(), y0 + c); }, {-1, 0}, across);
    return result;
}

}  // namespace uitest
