#pragma once

#include <QAccessible>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

namespace ui {

// The children of the grid's accessible table: its cells, its row and column
// headers and the corner where the headers meet. Each knows what it stands
// for and so where it sits among the table's children (see
// GridAccessibleChildren for the layout). None is backed by a QObject; the
// grid's GridAccessibleChildren makes, registers and deletes them.
class GridChildAccessible : public QAccessibleInterface {
public:
    explicit GridChildAccessible(QTableView& view);

    // Where it sits among the table's children now.
    virtual int LogicalIndex() const = 0;
    // Follows rows inserted before or at `first`, or removed from `first` to
    // `last`; false when it stood for a removed row.
    virtual bool FollowRowsInserted(int first, int count);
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
    int Columns() const;

    QPointer<QTableView> view_;
};

// One cell: named by its shown text; described by its row's name while the
// grid says the row there (DataGrid::SaysRowAt); focused only while it is the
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

    Qt::Orientation orientation_;
    int section_;
};

// The corner button where the two headers meet, nameless as on screen.
class GridCornerAccessible : public GridChildAccessible {
public:
    using GridChildAccessible::GridChildAccessible;

    int LogicalIndex() const override { return 0; }
    QAccessible::Role role() const override { return QAccessible::Pane; }
    QAccessible::State state() const override;
    QRect rect() const override { return {}; }
    QString text(QAccessible::Text) const override { return {}; }
};

}  // namespace ui
