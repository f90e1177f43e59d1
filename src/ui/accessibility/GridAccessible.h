#pragma once

#include <limits>
#include <unordered_map>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QPointer>

#include "ui/accessibility/GridAccessibleEvents.h"

class QAbstractItemModel;

class QTableView;

namespace ui {

class DataGrid;

// The accessible children of a grid's table, laid out as Qt lays out a
// table's children with both headers (its item views number their events
// that way): the corner at 0, the column headers at 1 to columns, the header
// of row r at (r + 1) * (columns + 1) and the cell at row r, column c at
// (r + 1) * (columns + 1) + c + 1.
//
// Each child is made on first use, registered with the toolkit so that an
// assistive technology keeps one identity for it, and kept until it stands
// for nothing: the table calls Forget when the grid's model starts over or its
// columns change, RowsInserted and RowsRemoved when rows come and go, and the
// children follow their rows. Owned by the grid's accessible table; deletes
// every child it made. UI thread only.
class GridAccessibleChildren {
public:
    explicit GridAccessibleChildren(QTableView& view);
    ~GridAccessibleChildren();
    GridAccessibleChildren(const GridAccessibleChildren&) = delete;
    GridAccessibleChildren& operator=(const GridAccessibleChildren&) = delete;

    // How many children the table has now.
    int Count() const;
    // The child at `index`, made on first use; null outside the table. The
    // toolkit asks from code that cannot unwind, so it never throws: without
    // memory for the child, there is none.
    QAccessibleInterface* Child(int index) noexcept;

    void Forget() noexcept;
    // Told of the model's changes by the toolkit: they never throw either;
    // without memory to move the children along, they are all forgotten.
    void RowsInserted(int first, int last) noexcept;
    void RowsRemoved(int first, int last) noexcept;

    // Places among the children; -1 past the last an int can number (a view
    // of more than INT_MAX / (columns + 1) rows: the rest have no place).
    static int ColumnHeaderIndex(int column) { return Fit(qint64(column) + 1); }
    static int RowHeaderIndex(int row, int columns) { return Fit((qint64(row) + 1) * (columns + 1)); }
    static int CellIndex(int row, int column, int columns) {
        return Fit((qint64(row) + 1) * (columns + 1) + column + 1);
    }

private:
    static int Fit(qint64 index) { return index >= 0 && index <= std::numeric_limits<int>::max() ? int(index) : -1; }
    QAccessibleInterface* Make(int index) const;
    // Moves every child to its place after `follow` has told it of a change,
    // deleting those it reports gone.
    template <typename Follow>
    void Rekey(Follow follow) noexcept;

    QTableView& view_;
    // A standard map, not QHash: Qt 6.4's QHash ends the program when an
    // insertion finds no memory.
    std::unordered_map<int, QAccessible::Id> ids_;
};

// What an assistive technology sees of the grid: a table named by the grid's
// accessible name, whose children are its cells and headers in Qt's layout
// (GridAccessibleChildren, which it keeps in step with the grid's model), and
// which reports the grid's moves as a screen reader should hear them
// (GridAccessibleEvents). It stands in for the toolkit's own table, whose
// cells claim the focus after the grid has lost it and whose row headers
// claim to be visible when scrolled out of view. Made by the accessibility
// factory for the grid, and deleted with it.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(DataGrid& grid);
    ~GridAccessible() override;
    GridAccessible(const GridAccessible&) = delete;
    GridAccessible& operator=(const GridAccessible&) = delete;

    // True when the cell says its row in its accessible description.
    bool SaysRowAt(const QModelIndex& cell) const { return events_.SaysRowAt(cell); }

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // The current cell while the grid has the focus.
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int columnCount() const override;
    int rowCount() const override;
    int selectedCellCount() const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    // The table keeps its children in step with the model itself, also
    // while the toolkit sends no such events (no assistive technology
    // running).
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    DataGrid& Grid() const;
    QAccessibleInterface* HeaderAt(const QPoint& global) const;
    // The children, of the model the grid shows now.
    GridAccessibleChildren& Children() const;
    // Forgets every child and follows the model the grid shows now. Never
    // throws: without memory to follow it, the next use tries again.
    void FollowModel() noexcept;
    // The grid's model started over, or the grid was given another.
    void StartOver() noexcept;
    void Disconnect(std::vector<QMetaObject::Connection>& connections) noexcept;

    mutable GridAccessibleChildren children_;
    GridAccessibleEvents events_;
    QPointer<QAbstractItemModel> followed_;
    std::vector<QMetaObject::Connection> gridConnections_;
    std::vector<QMetaObject::Connection> modelConnections_;
};

}  // namespace ui
