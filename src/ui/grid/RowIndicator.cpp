/*
 * Paints one header section per call: the style's section background first, then at most one mark
 * in a box centred on it. The state comes from two places, the selection model for the current row
 * and the model's header data for the row's change. The mark painters take their colour from the
 * painter's pen, so paintSection sets the pen before it calls them.
 */
#include "ui/grid/RowIndicator.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

#include "dbaccess/TZQuery.h"
#include "ui/grid/DataSetModel.h"

namespace ui {

namespace {

using RowChange = dbaccess::TZQuery::RowChange;

void PaintCurrentMark(QPainter& painter, const QRectF& box) {
    QPainterPath triangle;
    triangle.moveTo(box.left(), box.top());
    triangle.lineTo(box.right(), box.center().y());
    triangle.lineTo(box.left(), box.bottom());
    triangle.closeSubpath();
    painter.fillPath(triangle, painter.pen().color());
}

void PaintEditedMark(QPainter& painter, const QRectF& box) {
    painter.setBrush(painter.pen().color());
    // The radius is a third of the box: a box 6 wide gives a dot 4 across, plus the pen's stroke.
    painter.drawEllipse(box.center(), box.width() / 3, box.width() / 3);
}

void PaintInsertedMark(QPainter& painter, const QRectF& box) {
    // Three strokes through the centre: an asterisk without text shaping.
    const QPointF centre = box.center();
    const qreal r = box.width() / 2;
    painter.drawLine(QPointF(centre.x(), centre.y() - r), QPointF(centre.x(), centre.y() + r));
    // 0.87 and 1/2 are about the cosine and sine of 30 degrees, so the three strokes are equally
    // long and 60 degrees apart.
    painter.drawLine(QPointF(centre.x() - r * 0.87, centre.y() - r / 2), QPointF(centre.x() + r * 0.87, centre.y() + r / 2));
    painter.drawLine(QPointF(centre.x() - r * 0.87, centre.y() + r / 2), QPointF(centre.x() + r * 0.87, centre.y() - r / 2));
}

}  // namespace

RowIndicator::RowIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setHighlightSections(false);
}

QSize RowIndicator::sizeHint() const { return {kWidth, QHeaderView::defaultSectionSize()}; }

void RowIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.orientation = Qt::Vertical;
    painter->save();
    // CE_HeaderSection draws the background only; the label is a separate element, so no text
    // appears.
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    const bool current = selectionModel() && selectionModel()->currentIndex().row() == logicalIndex;
    const auto change = static_cast<RowChange>(
        model() ? model()->headerData(logicalIndex, Qt::Vertical, DataSetModel::RowChangeRole).toInt() : 0);
    // A square box centred in the section, a little smaller than the narrower side.
    const qreal side = qMax(4, qMin(rect.width(), rect.height()) - 6);
    // QRect::center() is a whole pixel, and 0.5 moves to that pixel's middle. A section 12 by 24
    // at the origin has side 6 and centre (5, 11), so the box spans 2.5 to 8.5 across.
    const QRectF box(rect.center().x() - side / 2 + 0.5, rect.center().y() - side / 2 + 0.5, side, side);
    painter->setRenderHint(QPainter::Antialiasing);
    // A changed row that is also the current one shows its change in the highlight colour.
    const QPalette::ColorRole colour = current && change != RowChange::None ? QPalette::Highlight : QPalette::WindowText;
    painter->setPen(QPen(palette().color(colour), 1.2));
    // The order decides which mark wins: an inserted row keeps its asterisk when current, while an
    // edited current row shows the triangle, its edit told by the highlight colour alone.
    if (change == RowChange::Inserted)
        PaintInsertedMark(*painter, box);
    else if (current)
        PaintCurrentMark(*painter, box);
    else if (change == RowChange::Edited)
        PaintEditedMark(*painter, box);
    painter->restore();
}

}  // namespace ui
