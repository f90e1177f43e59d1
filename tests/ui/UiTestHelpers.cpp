/*
 * Drives the window for the tests as a user would, with real mouse clicks, and reads back the text
 * its grid model offers for display.
 */
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPushButton>
#include <QtTest/QTest>

#include "ui/window/Unit1.h"

namespace uitest {

std::unique_ptr<TForm1> ShowForm(const std::string& path) {
    auto form = std::make_unique<TForm1>(path);
    form->show();
    form->activateWindow();
    // ADD_FAILURE records the failure without returning, so the caller still gets a form and the
    // test goes on.
    if (!QTest::qWaitForWindowActive(form.get())) ADD_FAILURE() << "the form never became active";
    return form;
}

void ConnectAndShowAll(TForm1& form) {
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
}

QString CellText(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

std::vector<QString> ColumnTexts(const QAbstractItemModel& model, int column) {
    std::vector<QString> texts;
    // Covers the rows the model has fetched so far; it does not ask for more.
    for (int row = 0; row < model.rowCount(); ++row) texts.push_back(CellText(model, row, column));
    return texts;
}

}  // namespace uitest
