#include "ui/grid/LastRowNavigation.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

#include "ui/grid/DataSetModel.h"

namespace ui {

LastRowNavigation::LastRowNavigation(QTableView& view) : QObject(&view), view_(view) {
    view_.installEventFilter(this);
    QScrollBar* bar = view_.verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this, &LastRowNavigation::OnScrollAction);
    connect(bar, &QAbstractSlider::valueChanged, this, &LastRowNavigation::OnScrolled);
    // Disconnected by the toolkit should the model go first.
    if (QAbstractItemModel* model = view_.model())
        connect(model, &QAbstractItemModel::modelReset, this, &LastRowNavigation::OnModelReset);
}

DataSetModel* LastRowNavigation::Model() const { return qobject_cast<DataSetModel*>(view_.model()); }

bool LastRowNavigation::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &view_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // The view moves the current cell once every row is there.
    DataSetModel* model = Model();
    if (model && key->key() == Qt::Key_End && modifiers == Qt::ControlModifier) model->FetchAll();
    return false;
}

void LastRowNavigation::OnScrollAction(int action) {
    // Told before the scroll bar takes its new value.
    scrollingToBottom_ = action == QAbstractSlider::SliderToMaximum;
}

void LastRowNavigation::OnModelReset() {
    // The scroll bar still has the old rows' range: back to its top before
    // the view fits it to the new rows.
    scrollingToBottom_ = false;
    view_.verticalScrollBar()->setValue(0);
}

void LastRowNavigation::OnScrolled(int value) {
    QScrollBar* bar = view_.verticalScrollBar();
    const bool toBottom = scrollingToBottom_ || bar->isSliderDown();
    scrollingToBottom_ = false;
    DataSetModel* model = Model();
    if (!toBottom || value != bar->maximum() || !model || !model->canFetchMore(QModelIndex())) return;
    model->FetchAll();
    view_.scrollToBottom();
}

}  // namespace ui
