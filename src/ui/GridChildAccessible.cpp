/*
 * Answers the toolkit's questions about cells, headers and the corner by reading the view and its
 * model at the moment of asking, so no text, state or rectangle is kept that could go stale. What
 * a child does keep is its identity: a cell holds a persistent index, which the model moves along
 * with its row, while a header holds a plain section number that the Follow methods must adjust.
 * LogicalIndex turns that identity into a place among the table's children. The view is held
 * weakly, so a child that outlives it reports itself invalid.
 */
#include "ui/GridChildAccessible.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>

#include "ui/DataGrid.h"
#include "ui/GridAccessibleChildren.h"

namespace ui {

namespace {

// A row in words as its header names it: the model's accessible text for it
// ("row 5, edited") and, when it is the current row, the row indicator's
// triangle ("row 5, edited, current").
QString RowName(const QTableView& view, int row) {
    // Needs a view with a model; both callers check isValid first.
    const QAbstractItemModel& model = *view.model();
    QString name = model.headerData(row, Qt::Vertical, Qt::AccessibleTextRole).toString();
    if (name.isEmpty()) name = model.headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
    if (view.currentIndex().isValid() && view.currentIndex().row() == row)
        name = QCoreApplication::translate("ui::GridHeaderAccessible", "%1, current").arg(name);
    return name;
}

}  // namespace

GridChildAccessible::GridChildAccessible(QTableView& view) : view_(&view) {}

// Enough for a child that no row change can move, such as the corner; cells and headers override
// both methods.
bool GridChildAccessible::FollowRowsInserted(int, int) { return true; }

bool GridChildAccessible::FollowRowsRemoved(int, int) { return true; }

bool GridChildAccessible::isValid() const { return view_ && view_->model(); }

QAccessibleInterface* GridChildAccessible::parent() const {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

int GridChildAccessible::Columns() const { return view_ && view_->model() ? view_->model()->columnCount() : 0; }

// Cells

GridCellAccessible::GridCellAccessible(QTableView& view, const QModelIndex& index)
    : GridChildAccessible(view), index_(index) {}

// Row 1, column 2 of a 4 column table gives (1 + 1) * 5 + 2 + 1 = 13. A cell whose index has died
// gives -1, which has no place in the table.
int GridCellAccessible::LogicalIndex() const {
    return index_.isValid() ? GridAccessibleChildren::CellIndex(index_.row(), index_.column(), Columns()) : -1;
}

// The arguments go unused because the persistent index has already followed the rows; all that is
// left to tell is whether the cell still exists.
bool GridCellAccessible::FollowRowsInserted(int, int) { return index_.isValid(); }

bool GridCellAccessible::FollowRowsRemoved(int, int) { return index_.isValid(); }

bool GridCellAccessible::isValid() const { return GridChildAccessible::isValid() && index_.isValid(); }

QAccessible::State GridCellAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) return state;
    // In viewport coordinates, so a cell scrolled off lies outside the viewport's own rectangle,
    // while one only partly cut off still meets it and counts as visible.
    const QRect shown = view_->visualRect(index_);
    state.invisible = !view_->isVisible() || !shown.intersects(view_->viewport()->rect());
    const QItemSelectionModel* selection = view_->selectionModel();
    state.selected = selection && selection->isSelected(index_);
    // The toolkit's own cell claims the focus whenever it is the current
    // one, even after the focus has left the grid.
    state.focused = view_->hasFocus() && view_->currentIndex() == index_;
    const Qt::ItemFlags flags = index_.flags();
    state.selectable = state.focusable = flags.testFlag(Qt::ItemIsSelectable);
    state.editable = flags.testFlag(Qt::ItemIsEditable);
    state.readOnly = !state.editable;
    return state;
}

QRect GridCellAccessible::rect() const {
    if (!isValid()) return {};
    const QRect shown = view_->visualRect(index_);
    // Only the corner needs translating to the screen; the size stays the same.
    return {view_->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
}

QString GridCellAccessible::text(QAccessible::Text t) const {
    if (!isValid()) return {};
    switch (t) {
        case QAccessible::Name: {
            const QString name = index_.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? index_.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description: {
            // Read after the cells of the row; the row header is not.
            const auto* grid = qobject_cast<const DataGrid*>(view_.data());
            // A view that is not a DataGrid, or a cell for which the grid does not say the row,
            // falls through to the model's own description.
            if (grid && grid->SaysRowAt(index_)) return RowName(*view_, index_.row());
            return index_.data(Qt::AccessibleDescriptionRole).toString();
        }
        default: return {};
    }
}

void GridCellAccessible::setText(QAccessible::Text t, const QString& text) {
    // Only the value can be written, and only where the model allows editing; any other request is
    // dropped. The model may still refuse the text, and nothing is reported back then.
    if (t != QAccessible::Value || !isValid() || !index_.flags().testFlag(Qt::ItemIsEditable)) return;
    view_->model()->setData(index_, text);
}

void* GridCellAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast has to happen here: with two base classes the table cell part sits at another
    // address than the object, and a void pointer can no longer be adjusted by the caller.
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
}

bool GridCellAccessible::isSelected() const { return state().selected; }

QList<QAccessibleInterface*> GridCellAccessible::columnHeaderCells() const {
    QAccessibleInterface* table = parent();
    // Asked of the table by place instead of made here, which would leave a header without an
    // owner. Column 2 has its header at place 3.
    QAccessibleInterface* header = table ? table->child(GridAccessibleChildren::ColumnHeaderIndex(index_.column())) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

QList<QAccessibleInterface*> GridCellAccessible::rowHeaderCells() const {
    QAccessibleInterface* table = parent();
    // With 4 columns, the header of row 1 is at (1 + 1) * 5 = 10.
    QAccessibleInterface* header =
        table ? table->child(GridAccessibleChildren::RowHeaderIndex(index_.row(), Columns())) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

// Headers

GridHeaderAccessible::GridHeaderAccessible(QTableView& view, Qt::Orientation orientation, int section)
    : GridChildAccessible(view), orientation_(orientation), section_(section) {}

// Null once the view is gone, so callers test the result.
QHeaderView* GridHeaderAccessible::Header() const {
    if (!view_) return nullptr;
    return orientation_ == Qt::Horizontal ? view_->horizontalHeader() : view_->verticalHeader();
}

int GridHeaderAccessible::LogicalIndex() const {
    return orientation_ == Qt::Horizontal ? GridAccessibleChildren::ColumnHeaderIndex(section_)
                                          : GridAccessibleChildren::RowHeaderIndex(section_, Columns());
}

bool GridHeaderAccessible::FollowRowsInserted(int first, int count) {
    // Rows inserted at the header's own row push it down: with 2 rows inserted at 3, section 3
    // becomes 5 and section 2 stays. Column headers never move with rows.
    if (orientation_ == Qt::Vertical && section_ >= first) section_ += count;
    return true;
}

bool GridHeaderAccessible::FollowRowsRemoved(int first, int last) {
    // With rows 2 to 4 removed, section 1 stays, section 3 is gone and section 6 becomes 6 - 3 =
    // 3.
    if (orientation_ != Qt::Vertical || section_ < first) return true;
    if (section_ <= last) return false;
    section_ -= last - first + 1;
    return true;
}

bool GridHeaderAccessible::isValid() const {
    // A section number does not die with its row or column as a persistent index does, so it is
    // checked against the model's present size.
    if (!GridChildAccessible::isValid() || section_ < 0) return false;
    const QAbstractItemModel& model = *view_->model();
    return section_ < (orientation_ == Qt::Horizontal ? model.columnCount() : model.rowCount());
}

QAccessible::Role GridHeaderAccessible::role() const {
    return orientation_ == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
}

QAccessible::State GridHeaderAccessible::state() const {
    QAccessible::State state;
    const QHeaderView* header = Header();
    if (!isValid() || !header) {
        state.invisible = true;
        return state;
    }
    // The toolkit's own header cells claim to be visible as long as the
    // header is, scrolled out of view or not.
    const int position = header->sectionViewportPosition(section_);
    const int extent = orientation_ == Qt::Horizontal ? header->viewport()->width() : header->viewport()->height();
    // Hidden sections need their own test: their size is 0, so one at position 50 would pass both
    // edge tests. A section of 30 at -30 ends at 0 and is out of view; at -29 one pixel still
    // shows.
    state.invisible = !header->isVisible() || header->isSectionHidden(section_) ||
                      position + header->sectionSize(section_) <= 0 || position >= extent;
    state.disabled = !header->isEnabled();
    return state;
}

QRect GridHeaderAccessible::rect() const {
    const QHeaderView* header = Header();
    if (!isValid() || !header) return {};
    const int position = header->sectionViewportPosition(section_);
    const int size = header->sectionSize(section_);
    // The section's position and size run along the header; across it, the rectangle takes the
    // header's full thickness.
    const QRect local = orientation_ == Qt::Horizontal ? QRect(position, 0, size, header->viewport()->height())
                                                       : QRect(0, position, header->viewport()->width(), size);
    return {header->viewport()->mapToGlobal(local.topLeft()), local.size()};
}

QString GridHeaderAccessible::text(QAccessible::Text t) const {
    if (!isValid()) return {};
    const QAbstractItemModel& model = *view_->model();
    if (t == QAccessible::Description) return model.headerData(section_, orientation_, Qt::AccessibleDescriptionRole).toString();
    if (t != QAccessible::Name) return {};
    // Shares RowName with the cell's description, so a row is called the same in both places.
    if (orientation_ == Qt::Vertical) return RowName(*view_, section_);
    const QString name = model.headerData(section_, orientation_, Qt::AccessibleTextRole).toString();
    return name.isEmpty() ? model.headerData(section_, orientation_, Qt::DisplayRole).toString() : name;
}

// Corner

QAccessible::State GridCornerAccessible::state() const {
    QAccessible::State state;
    // The corner exists on screen only where both headers meet, so hiding either one hides it.
    state.invisible = !view_ || !view_->horizontalHeader()->isVisible() || !view_->verticalHeader()->isVisible();
    return state;
}

}  // namespace ui
