#pragma once

#include <QAccessibleWidget>

namespace ui {

class DataGrid;

// What an assistive technology sees of the grid: a table named by the grid's
// accessible name, whose children are its cells and headers in Qt's layout
// (GridAccessibleChildren, kept by the grid). It stands in for the toolkit's
// own table, whose cells claim the focus after the grid has lost it and whose
// row headers claim to be visible when scrolled out of view.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(DataGrid& grid);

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
    // The grid keeps its children in step with the model itself, also while
    // the toolkit sends no such events (no assistive technology running).
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    DataGrid& Grid() const;
    QAccessibleInterface* HeaderAt(const QPoint& global) const;
};

}  // namespace ui
