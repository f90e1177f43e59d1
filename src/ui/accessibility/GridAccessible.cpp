// The grid's accessible table, its children (cells, row and column headers,
// the corner) and the cache that keeps one identity for each child: one
// concept, as the toolkit keeps its own item views' accessibles together.
#include "ui/accessibility/GridAccessible.h"

#include <algorithm>

#include <QCoreApplication>
#include <QItemSelection>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

#include "ui/grid/DataGrid.h"

namespace ui {

namespace {

// The children of the grid's accessible table: its cells, its row and column
// headers and the corner where the headers meet. Each knows what it stands
// for and so where it sits among the table's children (see
// GridAccessibleChildren for the layout). None is backed by a QObject; the
// table's GridAccessibleChildren makes, registers and deletes them.
class GridChildAccessible : public QAccessibleInterface {
public:
    explicit GridChildAccessible(QTableView& view);

    // Where it sits among the table's children now.
    virtual int LogicalIndex() const = 0;
    // Follows rows inserted before or at `first`, or removed from `first` to
    // `last`; false when it stood for a removed row.
    virtual bool FollowRowsInserted(int first, int count);
    // Rekey calls these on the children it knows after a row change; a false answer makes it
    // delete the child.
    virtual bool FollowRowsRemoved(int first, int last);

    QObject* object() const override { return nullptr; }
    bool isValid() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // The model's column count, 0 without a view or a model. Row headers and cells need it to work
    // out their place, since each row of the table takes Columns() + 1 places.
    int Columns() const;

    // Becomes null when the view is destroyed, so a child that is asked afterwards reports itself
    // invalid instead of reading a dead view.
    QPointer<QTableView> view_;
};

// One cell: named by its shown text; described by its row's name while the
// table says the row there (GridAccessible::SaysRowAt); focused only while it is the
// current cell of a grid that has the keyboard focus; visible while any of it
// is in the grid's viewport.
class GridCellAccessible : public GridChildAccessible, public QAccessibleTableCellInterface {
public:
    GridCellAccessible(QTableView& view, const QModelIndex& index);

    int LogicalIndex() const override;
    bool FollowRowsInserted(int first, int count) override;
    bool FollowRowsRemoved(int first, int last) override;

    bool isValid() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    QRect rect() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableCellInterface
    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return index_.column(); }
    int rowIndex() const override { return index_.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Persistent, so the model moves it along as rows come and go and makes it invalid when its
    // cell is removed.
    QPersistentModelIndex index_;
};

// A row or a column header. A row header is named by the model's accessible
// text for it (its number and whether it was edited or inserted) and says
// when its row is the current one, as the row indicator shows; a column
// header by its title. Visible only while its section is in the header's
// view and the header is shown.
class GridHeaderAccessible : public GridChildAccessible {
public:
    GridHeaderAccessible(QTableView& view, Qt::Orientation orientation, int section);

    int LogicalIndex() const override;
    bool FollowRowsInserted(int first, int count) override;
    bool FollowRowsRemoved(int first, int last) override;

    bool isValid() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QRect rect() const override;
    QString text(QAccessible::Text t) const override;

private:
    QHeaderView* Header() const;

    // Horizontal for a column header, vertical for a row header.
    Qt::Orientation orientation_;
    // The row or column number, from 0. Nothing in the model keeps it up to date as it does a
    // persistent index: the Follow methods shift row numbers, and a change of columns throws the
    // children away.
    int section_;
};

// The corner button where the two headers meet, nameless as on screen.
class GridCornerAccessible : public GridChildAccessible {
public:
    using GridChildAccessible::GridChildAccessible;

    // Row -1 and column -1 in the reckoning of GridAccessibleChildren::Make, hence place 0 however
    // many rows and columns there are.
    int LogicalIndex() const override { return 0; }
    QAccessible::Role role() const override { return QAccessible::Pane; }
    QAccessible::State state() const override;
    QRect rect() const override { return {}; }
    QString text(QAccessible::Text) const override { return {}; }
};

// A row in words as its header names it: the model's accessible text for it
// ("row 5, edited") and, when it is the current row, the row indicator's
// triangle ("row 5, edited, current").
QString RowName(const QTableView& view, int row) {
    // Read without a check: a caller has to make sure through isValid() that the view still has
    // its model.
    const QAbstractItemModel& model = *view.model();
    QString name = model.headerData(row, Qt::Vertical, Qt::AccessibleTextRole).toString();
    if (name.isEmpty()) name = model.headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
    // A free function has no tr(), so the translation context is spelled out; it has to match the
    // context in the translation files for the text to be found.
    if (view.currentIndex().isValid() && view.currentIndex().row() == row)
        name = QCoreApplication::translate("ui::GridHeaderAccessible", "%1, current").arg(name);
    return name;
}

GridChildAccessible::GridChildAccessible(QTableView& view) : view_(&view) {}

// The right answer for children that row changes do not move, such as the corner; cells and
// headers override it.
bool GridChildAccessible::FollowRowsInserted(int, int) { return true; }

bool GridChildAccessible::FollowRowsRemoved(int, int) { return true; }

bool GridChildAccessible::isValid() const { return view_ && view_->model(); }

// Asks the toolkit for the view's accessible instead of keeping a pointer to it.
// GridAccessible::indexOfChild relies on this to tell its own children from those of another grid.
QAccessibleInterface* GridChildAccessible::parent() const {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

int GridChildAccessible::Columns() const { return view_ && view_->model() ? view_->model()->columnCount() : 0; }

// Cells

GridCellAccessible::GridCellAccessible(QTableView& view, const QModelIndex& index)
    : GridChildAccessible(view), index_(index) {}

// Reckoned afresh from the persistent index at each call, so it is right as soon as the model has
// moved the index. The -1 of a removed cell makes Rekey drop it.
int GridCellAccessible::LogicalIndex() const {
    return index_.isValid() ? GridAccessibleChildren::CellIndex(index_.row(), index_.column(), Columns()) : -1;
}

// No arithmetic is needed here: the model updates its persistent indexes before it emits
// rowsInserted or rowsRemoved. All that is left to tell is whether the cell still exists.
bool GridCellAccessible::FollowRowsInserted(int, int) { return index_.isValid(); }

bool GridCellAccessible::FollowRowsRemoved(int, int) { return index_.isValid(); }

bool GridCellAccessible::isValid() const { return GridChildAccessible::isValid() && index_.isValid(); }

QAccessible::State GridCellAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) return state;
    // In viewport coordinates. A cell in a hidden row or column has an empty rectangle, which
    // intersects nothing and so counts as invisible.
    const QRect shown = view_->visualRect(index_);
    state.invisible = !view_->isVisible() || !shown.intersects(view_->viewport()->rect());
    const QItemSelectionModel* selection = view_->selectionModel();
    state.selected = selection && selection->isSelected(index_);
    // The toolkit's own cell claims the focus whenever it is the current
    // one, even after the focus has left the grid.
    state.focused = view_->hasFocus() && view_->currentIndex() == index_;
    // The model decides through its flags what the user may do with the cell; a cell that cannot
    // be selected is not reported as focusable either.
    const Qt::ItemFlags flags = index_.flags();
    state.selectable = state.focusable = flags.testFlag(Qt::ItemIsSelectable);
    state.editable = flags.testFlag(Qt::ItemIsEditable);
    state.readOnly = !state.editable;
    return state;
}

QRect GridCellAccessible::rect() const {
    if (!isValid()) return {};
    const QRect shown = view_->visualRect(index_);
    // Mapped through the viewport, not the view: the viewport starts below and beside the headers,
    // so the view's own origin would shift every cell by their size.
    return {view_->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
}

QString GridCellAccessible::text(QAccessible::Text t) const {
    if (!isValid()) return {};
    switch (t) {
        case QAccessible::Name: {
            // A text the model gives for accessibility goes before the shown one.
            const QString name = index_.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? index_.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description: {
            // Read after the cells of the row; the row header is not.
            const auto* table = dynamic_cast<const GridAccessible*>(parent());
            if (table && table->SaysRowAt(index_)) return RowName(*view_, index_.row());
            // While the table does not say the row here, the model's own description is given, if
            // it has one.
            return index_.data(Qt::AccessibleDescriptionRole).toString();
        }
        default: return {};
    }
}

void GridCellAccessible::setText(QAccessible::Text t, const QString& text) {
    // Only the value can be written, and only where the model allows editing; other requests are
    // ignored. The text goes to setData under its default edit role, so it takes the model's own
    // path for an edit.
    if (t != QAccessible::Value || !isValid() || !index_.flags().testFlag(Qt::ItemIsEditable)) return;
    view_->model()->setData(index_, text);
}

void* GridCellAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast matters: the cell interface is the second base class and lies at another address
    // than the object's start, so a plain `this` turned into void* would be read as the wrong
    // type.
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
}

// Goes through state(), which leaves the flag unset for a cell that is gone.
bool GridCellAccessible::isSelected() const { return state().selected; }

QList<QAccessibleInterface*> GridCellAccessible::columnHeaderCells() const {
    QAccessibleInterface* table = parent();
    // Fetched through the table, so the header is the same registered object that the toolkit gets
    // when it walks the children. The list is empty when there is no table or no such header.
    QAccessibleInterface* header = table ? table->child(GridAccessibleChildren::ColumnHeaderIndex(index_.column())) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

QList<QAccessibleInterface*> GridCellAccessible::rowHeaderCells() const {
    QAccessibleInterface* table = parent();
    QAccessibleInterface* header =
        table ? table->child(GridAccessibleChildren::RowHeaderIndex(index_.row(), Columns())) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

// Headers

GridHeaderAccessible::GridHeaderAccessible(QTableView& view, Qt::Orientation orientation, int section)
    : GridChildAccessible(view), orientation_(orientation), section_(section) {}

QHeaderView* GridHeaderAccessible::Header() const {
    if (!view_) return nullptr;
    return orientation_ == Qt::Horizontal ? view_->horizontalHeader() : view_->verticalHeader();
}

// With three columns, column header 1 sits at place 2 and row header 1 at place 8, the start of
// the third run of four.
int GridHeaderAccessible::LogicalIndex() const {
    return orientation_ == Qt::Horizontal ? GridAccessibleChildren::ColumnHeaderIndex(section_)
                                          : GridAccessibleChildren::RowHeaderIndex(section_, Columns());
}

bool GridHeaderAccessible::FollowRowsInserted(int first, int count) {
    // A row inserted at this very header's number pushes it down as well: with first 3 and count
    // 2, row header 3 becomes 5 while row header 2 stays.
    if (orientation_ == Qt::Vertical && section_ >= first) section_ += count;
    return true;
}

bool GridHeaderAccessible::FollowRowsRemoved(int first, int last) {
    // Three cases, traced with rows 2 to 4 removed: header 1 lies before them and stays, header 3
    // stood for a removed row and returns false, header 7 moves up by three to 4.
    if (orientation_ != Qt::Vertical || section_ < first) return true;
    if (section_ <= last) return false;
    section_ -= last - first + 1;
    return true;
}

bool GridHeaderAccessible::isValid() const {
    // The section is a plain number and can lie past the end after the model has shrunk, so it is
    // checked against the present counts.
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
    // A header that no longer stands for anything is reported as invisible, so that it is not
    // offered to the user.
    if (!isValid() || !header) {
        state.invisible = true;
        return state;
    }
    // The toolkit's own header cells claim to be visible as long as the
    // header is, scrolled out of view or not.
    const int position = header->sectionViewportPosition(section_);
    // The length of the header's view along its own direction: the width for column headers, the
    // height for row headers.
    const int extent = orientation_ == Qt::Horizontal ? header->viewport()->width() : header->viewport()->height();
    // Partly shown counts as visible. A section of 30 pixels at position -20 still shows 10; at
    // -30 its end is at 0 and it is out of view, as is one that starts at the extent itself.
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
    // The section gives the size along the header and the viewport the size across it.
    const QRect local = orientation_ == Qt::Horizontal ? QRect(position, 0, size, header->viewport()->height())
                                                       : QRect(0, position, header->viewport()->width(), size);
    return {header->viewport()->mapToGlobal(local.topLeft()), local.size()};
}

QString GridHeaderAccessible::text(QAccessible::Text t) const {
    if (!isValid()) return {};
    const QAbstractItemModel& model = *view_->model();
    if (t == QAccessible::Description) return model.headerData(section_, orientation_, Qt::AccessibleDescriptionRole).toString();
    if (t != QAccessible::Name) return {};
    // Row headers and the cells' row descriptions share RowName, so both say a row in the same
    // words.
    if (orientation_ == Qt::Vertical) return RowName(*view_, section_);
    const QString name = model.headerData(section_, orientation_, Qt::AccessibleTextRole).toString();
    return name.isEmpty() ? model.headerData(section_, orientation_, Qt::DisplayRole).toString() : name;
}

// Corner

QAccessible::State GridCornerAccessible::state() const {
    QAccessible::State state;
    // The headers meet only when both are shown; with either one hidden there is no corner.
    state.invisible = !view_ || !view_->horizontalHeader()->isVisible() || !view_->verticalHeader()->isVisible();
    return state;
}

}  // namespace

// The table's children

GridAccessibleChildren::GridAccessibleChildren(QTableView& view) : view_(view) {}

// The toolkit keeps the registered children until told otherwise, so they are deleted with the
// table they belong to.
GridAccessibleChildren::~GridAccessibleChildren() { Forget(); }

int GridAccessibleChildren::Count() const {
    const QAbstractItemModel* model = view_.model();
    if (!model) return 0;
    // The extra row and column are the headers: 2 rows and 3 columns make 3 * 4 = 12 places.
    // Reckoned in 64 bits, because the product of two int counts can be larger than an int; the
    // result is then capped at the largest int.
    const qint64 count = (qint64(model->rowCount()) + 1) * (model->columnCount() + 1);
    return int(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

// Children are made only when asked for, so a large table costs nothing until it is read. The
// range is checked against the present count first, which also means that Make always has a model.
QAccessibleInterface* GridAccessibleChildren::Child(int index) noexcept {
    if (index < 0 || index >= Count()) return nullptr;
    // A place asked for before gives the same object again, so an assistive technology can compare
    // the children it holds.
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
        // Takes the reserved place back, or a later call would find an entry with no child behind
        // it.
        ids_.erase(index);
        return nullptr;
    }
}

// Turns a place back into what sits there. Places run row by row, each row led by its header, with
// the column headers as the first row. With three columns the width is 4: place 10 gives 10 / 4 -
// 1 = row 1 and 10 % 4 - 1 = column 1, place 8 gives column -1, the header of row 1. The caller
// registers the new object and so settles who owns it.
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

// Deletes the objects themselves, not just the entries, so a pointer obtained from Child must not
// be used after this.
void GridAccessibleChildren::Forget() noexcept {
    for (const auto& [index, id] : ids_) QAccessible::deleteAccessibleInterface(id);
    ids_.clear();
}

// Gives the known children their new places after a row change. `follow` lets a child adjust
// itself and returns false when its row is gone. With three columns, the cell at row 1, column 1
// has place 10; after one row is inserted above it the place is 14.
template <typename Follow>
void GridAccessibleChildren::Rekey(Follow follow) noexcept {
    try {
        // A second map is filled because old and new places overlap: a moved child could otherwise
        // overwrite one that has yet to move.
        std::unordered_map<int, QAccessible::Id> moved;
        for (const auto& [index, id] : ids_) {
            // The cast holds because only objects from Make are registered under these ids.
            auto* child = static_cast<GridChildAccessible*>(QAccessible::accessibleInterface(id));
            // A child stays only if it still stands for something, has a place and finds that
            // place free; otherwise it is deleted, so no id is left without an entry.
            if (child && follow(*child) && child->LogicalIndex() >= 0 && !moved.contains(child->LogicalIndex()))
                moved.emplace(child->LogicalIndex(), id);
            else
                QAccessible::deleteAccessibleInterface(id);
        }
        // Replaced only at the end: after a failure ids_ still lists all the children, and Forget
        // can reach them.
        ids_ = std::move(moved);
    } catch (...) {
        // Children already deleted are skipped: deleting an id twice does nothing.
        Forget();
    }
}

void GridAccessibleChildren::RowsInserted(int first, int last) noexcept {
    // `last` is included in the range, so rows 3 to 5 make a count of 3.
    Rekey([&](GridChildAccessible& child) { return child.FollowRowsInserted(first, last - first + 1); });
}

void GridAccessibleChildren::RowsRemoved(int first, int last) noexcept {
    Rekey([&](GridChildAccessible& child) { return child.FollowRowsRemoved(first, last); });
}

// The table

GridAccessible::GridAccessible(DataGrid& grid)
    : QAccessibleWidget(&grid, QAccessible::Table), children_(grid), events_(grid) {
    // The handlers below use members of this object while their connections hang on the grid,
    // which is why the destructor has to cut them.
    GridAccessibleEvents& events = events_;
    gridConnections_ = {
        QObject::connect(&grid, &DataGrid::ModelStartedOver, &grid, [this] { StartOver(); }),
        QObject::connect(&grid, &DataGrid::FocusEntering, &grid, [&events] { events.FocusEntering(); }),
        QObject::connect(&grid, &DataGrid::FocusEntered, &grid, [&events] { events.FocusEntered(); }),
        QObject::connect(&grid, &DataGrid::CurrentCellChanged, &grid,
                         [&events](const QModelIndex& current, const QModelIndex& previous) {
                             events.CurrentCellChanged(current, previous);
                         }),
        QObject::connect(&grid, &DataGrid::CellSelectionChanged, &grid,
                         [&events](const QItemSelection& selected, const QItemSelection& deselected,
                                   const QModelIndex& movingTo) {
                             events.CellSelectionChanged(selected, deselected, movingTo);
                         }),
    };
    // Done last, when the members it fills are all there.
    FollowModel();
}

// This class is not a QObject, so Qt does not end the connections with it. Left in place, the
// grid's or the model's next signal would run a handler on a destroyed object.
GridAccessible::~GridAccessible() {
    Disconnect(gridConnections_);
    Disconnect(modelConnections_);
}

void GridAccessible::Disconnect(std::vector<QMetaObject::Connection>& connections) noexcept {
    for (const QMetaObject::Connection& connection : connections) QObject::disconnect(connection);
    connections.clear();
}

// Begins with nothing followed: old connections cut, children dropped, followed_ null. If
// connecting fails, followed_ stays null and differs from the model, so the next call of Children
// tries again.
void GridAccessible::FollowModel() noexcept {
    Disconnect(modelConnections_);
    children_.Forget();
    followed_ = nullptr;
    QAbstractItemModel* model = Grid().model();
    if (!model) return;
    // A reset is followed through the grid (ModelStartedOver), which starts
    // the children over before it makes its first cell current.
    GridAccessibleChildren& children = children_;
    const auto forget = [&children] { children.Forget(); };
    try {
        // Room for the eight connections below is taken first. A list that had to grow could throw
        // after a connection was made but before it was noted, and then nothing could cut it.
        modelConnections_.reserve(8);
        const auto follow = [&](auto signal, auto slot) {
            modelConnections_.push_back(QObject::connect(model, signal, widget(), slot));
        };
        // These changes give places a new meaning throughout, so the children are made anew
        // instead of moved. With three columns place 5 is the first cell; with four it is the
        // header of row 0.
        follow(&QAbstractItemModel::layoutChanged, forget);
        follow(&QAbstractItemModel::columnsInserted, forget);
        follow(&QAbstractItemModel::columnsRemoved, forget);
        follow(&QAbstractItemModel::columnsMoved, forget);
        follow(&QAbstractItemModel::rowsMoved, forget);
        follow(&QAbstractItemModel::rowsInserted,
               [&children](const QModelIndex&, int first, int last) { children.RowsInserted(first, last); });
        follow(&QAbstractItemModel::rowsRemoved,
               [&children](const QModelIndex&, int first, int last) { children.RowsRemoved(first, last); });
        follow(&QAbstractItemModel::headerDataChanged, [this](Qt::Orientation orientation, int first, int last) {
            // Names are read from the model when asked for, so the children need no update; only
            // changed row headers are passed on as events.
            if (orientation == Qt::Vertical) events_.RowHeadersChanged(first, last);
        });
        // Noted only once all the connections stand, since Children takes this pointer as proof
        // that the model is followed.
        followed_ = model;
    } catch (...) {
        // Those made before the failure are not kept: the model is not followed.
        Disconnect(modelConnections_);
    }
}

void GridAccessible::StartOver() noexcept {
    // A reset of the same model leaves its connections good, so only the children go. Another
    // model, or none, needs the connections changed as well.
    if (followed_ && followed_ == Grid().model())
        children_.Forget();
    else
        FollowModel();
}

// The constructor accepts nothing but a DataGrid, which makes the cast valid.
DataGrid& GridAccessible::Grid() const { return *static_cast<DataGrid*>(widget()); }

// The way childCount and child reach the children, so the followed model is compared at each
// access. The const_cast is needed because the toolkit asks through const methods, while catching
// up changes the connections and the cache.
GridAccessibleChildren& GridAccessible::Children() const {
    // The grid tells of a new model (ModelStartedOver) only once the view has
    // taken it.
    if (followed_ != Grid().model()) const_cast<GridAccessible*>(this)->FollowModel();
    return children_;
}

int GridAccessible::childCount() const { return Children().Count(); }

QAccessibleInterface* GridAccessible::child(int index) const { return Children().Child(index); }

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Null or an accessible of another kind fails the cast and gets -1, as does a child whose row
    // is gone or that belongs to another grid.
    const auto* ours = dynamic_cast<const GridChildAccessible*>(child);
    if (!ours || !ours->isValid() || ours->parent() != this) return -1;
    return ours->LogicalIndex();
}

QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
    const DataGrid& grid = Grid();
    const QPoint global(x, y);
    const QModelIndex cell = grid.indexAt(grid.viewport()->mapFromGlobal(global));
    if (cell.isValid()) return cellAt(cell.row(), cell.column());
    return HeaderAt(global);
}

QAccessibleInterface* GridAccessible::HeaderAt(const QPoint& global) const {
    const DataGrid& grid = Grid();
    const int columns = columnCount();
    const QHeaderView* rows = grid.verticalHeader();
    // Each header has a viewport of its own, so the global point is mapped separately for each.
    const QPoint inRows = rows->viewport()->mapFromGlobal(global);
    if (rows->isVisible() && rows->viewport()->rect().contains(inRows)) {
        const int row = rows->logicalIndexAt(inRows.y());
        // A point below the last row is inside the header but on no section, and gives null.
        return row < 0 ? nullptr : child(GridAccessibleChildren::RowHeaderIndex(row, columns));
    }
    const QHeaderView* titles = grid.horizontalHeader();
    const QPoint inTitles = titles->viewport()->mapFromGlobal(global);
    if (titles->isVisible() && titles->viewport()->rect().contains(inTitles)) {
        const int column = titles->logicalIndexAt(inTitles.x());
        return column < 0 ? nullptr : child(GridAccessibleChildren::ColumnHeaderIndex(column));
    }
    return nullptr;
}

QAccessibleInterface* GridAccessible::focusChild() const {
    const QModelIndex current = Grid().currentIndex();
    // Without this check the current cell would be named as focused even while the user types
    // elsewhere.
    if (!Grid().hasFocus() || !current.isValid()) return nullptr;
    return cellAt(current.row(), current.column());
}

void* GridAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
    // Checked here because a column past the end would not fall outside the table: places run on
    // from row to row, so it would give a child of the next row.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    return child(GridAccessibleChildren::CellIndex(row, column, columnCount()));
}

QString GridAccessible::columnDescription(int column) const {
    const QAbstractItemModel* model = Grid().model();
    // The header's shown text, as headerData uses the display role when none is given.
    return model ? model->headerData(column, Qt::Horizontal).toString() : QString();
}

QString GridAccessible::rowDescription(int row) const {
    const QAbstractItemModel* model = Grid().model();
    return model ? model->headerData(row, Qt::Vertical, Qt::AccessibleTextRole).toString() : QString();
}

int GridAccessible::columnCount() const { return Grid().model() ? Grid().model()->columnCount() : 0; }

int GridAccessible::rowCount() const { return Grid().model() ? Grid().model()->rowCount() : 0; }

int GridAccessible::selectedCellCount() const {
    const QItemSelectionModel* selection = Grid().selectionModel();
    return selection ? static_cast<int>(selection->selectedIndexes().size()) : 0;
}

int GridAccessible::selectedColumnCount() const { return static_cast<int>(selectedColumns().size()); }

int GridAccessible::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

// Each selected cell is made and registered if it was not known yet, so a large selection fills
// the cache with as many children.
QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    const QItemSelectionModel* selection = Grid().selectionModel();
    if (!selection) return cells;
    for (const QModelIndex& index : selection->selectedIndexes())
        if (QAccessibleInterface* cell = cellAt(index.row(), index.column())) cells.append(cell);
    return cells;
}

QList<int> GridAccessible::selectedColumns() const {
    QList<int> columns;
    // Qt lists a column here only when all its rows are selected, so single selected cells add
    // nothing. The same holds for rows in selectedRows.
    if (const QItemSelectionModel* selection = Grid().selectionModel())
        for (const QModelIndex& index : selection->selectedColumns()) columns.append(index.column());
    return columns;
}

QList<int> GridAccessible::selectedRows() const {
    QList<int> rows;
    if (const QItemSelectionModel* selection = Grid().selectionModel())
        for (const QModelIndex& index : selection->selectedRows()) rows.append(index.row());
    return rows;
}

bool GridAccessible::isColumnSelected(int column) const {
    const QItemSelectionModel* selection = Grid().selectionModel();
    // The root index stands for the table's top level, where its rows and columns are.
    return selection && selection->isColumnSelected(column, Grid().rootIndex());
}

bool GridAccessible::isRowSelected(int row) const {
    const QItemSelectionModel* selection = Grid().selectionModel();
    return selection && selection->isRowSelected(row, Grid().rootIndex());
}

namespace {

// Selects or deselects the whole row or column of the cell at (row, column)
// as the grid's own selection mode allows, the way the user could with the
// keyboard and the mouse.
bool ChangeSelection(DataGrid& grid, int row, int column, QItemSelectionModel::SelectionFlags command) {
    // An index out of range gives an invalid cell, so this also checks the caller's row or column.
    // In a grid without rows no column can be selected, as there is no cell to start from.
    const QModelIndex first = grid.model() ? grid.model()->index(row, column, grid.rootIndex()) : QModelIndex();
    QItemSelectionModel* selection = grid.selectionModel();
    if (!first.isValid() || !selection || grid.selectionMode() == QAbstractItemView::NoSelection) return false;
    // Where only one selection is allowed, the old one has to go when a new one is made.
    // Deselecting needs no Clear and leaves other selections alone.
    if (grid.selectionMode() == QAbstractItemView::SingleSelection && (command & QItemSelectionModel::Select))
        command |= QItemSelectionModel::Clear;
    // One cell is enough: the Rows or Columns flag in the command widens it to the whole row or
    // column.
    selection->select(first, command);
    return true;
}

}  // namespace

// The row's first cell serves as the starting point, so a model without columns gives false.
bool GridAccessible::selectRow(int row) {
    return ChangeSelection(Grid(), row, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool GridAccessible::selectColumn(int column) {
    return ChangeSelection(Grid(), 0, column, QItemSelectionModel::Select | QItemSelectionModel::Columns);
}

bool GridAccessible::unselectRow(int row) {
    return ChangeSelection(Grid(), row, 0, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

// Works from the column's cell in row 0, as selectColumn does, with Deselect in place of Select.
bool GridAccessible::unselectColumn(int column) {
    return ChangeSelection(Grid(), 0, column, QItemSelectionModel::Deselect | QItemSelectionModel::Columns);
}

}  // namespace ui
