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
    const qint64 count = (qint64(model->rowCount()) + 1) * (model->columnCount() + 1);
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

QAccessibleInterface* GridAccessibleChildren::Child(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    if (const auto id = ids_.constFind(index); id != ids_.constEnd()) return QAccessible::accessibleInterface(*id);
    QAccessibleInterface* child = Make(index);
    if (!child) return nullptr;
    ids_.insert(index, QAccessible::registerAccessibleInterface(child));
    return child;
}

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

void GridAccessibleChildren::Forget() {
    for (const QAccessible::Id id : std::as_const(ids_)) QAccessible::deleteAccessibleInterface(id);
    ids_.clear();
}

template <typename Follow>
void GridAccessibleChildren::Rekey(Follow follow) {
    QHash<int, QAccessible::Id> moved;
    for (const QAccessible::Id id : std::as_const(ids_)) {
        auto* child = static_cast<GridChildAccessible*>(QAccessible::accessibleInterface(id));
        if (child && follow(*child) && child->LogicalIndex() >= 0 && !moved.contains(child->LogicalIndex()))
            moved.insert(child->LogicalIndex(), id);
        else
            QAccessible::deleteAccessibleInterface(id);
    }
    ids_ = std::move(moved);
}

void GridAccessibleChildren::RowsInserted(int first, int last) {
    Rekey([&](GridChildAccessible& child) { return child.FollowRowsInserted(first, last - first + 1); });
}

void GridAccessibleChildren::RowsRemoved(int first, int last) {
    Rekey([&](GridChildAccessible& child) { return child.FollowRowsRemoved(first, last); });
}

}  // namespace ui
