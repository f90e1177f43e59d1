/*
 * Keeps one map from a child's place in the table to the id the toolkit registered it under. Child
 * fills it on demand, with Count as the bound and Make choosing the kind of child from the place.
 * When rows come or go, Rekey lets each child follow the change, then files it under the place it
 * now reports. Cells report that place from the model's indexes, so the model must have finished
 * its change first.
 */
#include "ui/GridAccessibleChildren.h"

#include <algorithm>

#include <QTableView>

#include "ui/GridChildAccessible.h"

namespace ui {

GridAccessibleChildren::GridAccessibleChildren(QTableView& view) : view_(view) {}

GridAccessibleChildren::~GridAccessibleChildren() { Forget(); }

int GridAccessibleChildren::Count() const {
    const QAbstractItemModel* model = view_.model();
    if (!model) return 0;
    // Worked out in 64 bits before the cap: 3 rows of 4 columns give (3 + 1) * (4 + 1) = 20.
    const qint64 count = (qint64(model->rowCount()) + 1) * (model->columnCount() + 1);
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

QAccessibleInterface* GridAccessibleChildren::Child(int index) noexcept {
    if (index < 0 || index >= Count()) return nullptr;
    if (const auto id = ids_.find(index); id != ids_.end()) return QAccessible::accessibleInterface(id->second);
    try {
        // Its place first, so that nothing made is left without an owner;
        // once registered, the toolkit owns the child.
        QAccessible::Id& id = ids_[index];
        QAccessibleInterface* child = Make(index);
        if (!child) {
            ids_.erase(index);
            return nullptr;
        }
        id = QAccessible::registerAccessibleInterface(child);
        return child;
    } catch (...) {
        ids_.erase(index);
        return nullptr;
    }
}

// Needs a model and an index below Count. With 4 columns the width is 5: index 13 is row 1, column
// 2; index 3 is the header of column 2; index 5 that of row 0.
QAccessibleInterface* GridAccessibleChildren::Make(int index) const {
    const QAbstractItemModel& model = *view_.model();
    const int width = model.columnCount() + 1;
    const int row = index / width - 1;
    const int column = index % width - 1;
    if (row < 0 && column < 0) return new GridCornerAccessible(view_);
    if (row < 0) return new GridHeaderAccessible(view_, Qt::Horizontal, column);
    if (column < 0) return new GridHeaderAccessible(view_, Qt::Vertical, row);
    const QModelIndex cell = model.index(row, column, view_.rootIndex());
    return cell.isValid() ? new GridCellAccessible(view_, cell) : nullptr;
}

void GridAccessibleChildren::Forget() noexcept {
    for (const auto& [index, id] : ids_) QAccessible::deleteAccessibleInterface(id);
    ids_.clear();
}

template <typename Follow>
void GridAccessibleChildren::Rekey(Follow follow) noexcept {
    try {
        // Built apart from ids_: in place, a row header moving from 5 to 10 would land on the one
        // still waiting there to move.
        std::unordered_map<int, QAccessible::Id> moved;
        for (const auto& [index, id] : ids_) {
            auto* child = static_cast<GridChildAccessible*>(QAccessible::accessibleInterface(id));
            if (child && follow(*child) && child->LogicalIndex() >= 0 && !moved.contains(child->LogicalIndex()))
                moved.emplace(child->LogicalIndex(), id);
            else
                QAccessible::deleteAccessibleInterface(id);
        }
        ids_ = std::move(moved);
    } catch (...) {
        // Children already deleted are skipped: deleting an id twice does nothing.
        Forget();
    }
}

void GridAccessibleChildren::RowsInserted(int first, int last) noexcept {
    // The children take a count, not a last row: rows 2 to 4 are 3 rows.
    Rekey([&](GridChildAccessible& child) { return child.FollowRowsInserted(first, last - first + 1); });
}

void GridAccessibleChildren::RowsRemoved(int first, int last) noexcept {
    Rekey([&](GridChildAccessible& child) { return child.FollowRowsRemoved(first, last); });
}

}  // namespace ui
