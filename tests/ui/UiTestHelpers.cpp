#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QScreen>
#include <QtTest/QTest>

#include "support/SqliteFile.h"
#include "ui/Unit1.h"

namespace uitest {

void CreateAdmTable(const std::string& path, const std::vector<std::string>& users) {
    testsupport::SqliteFile file(path);
    file.Exec("CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT)");
    for (const std::string& user : users) file.Exec("INSERT INTO adm (f_user) VALUES ('" + user + "')");
}

std::unique_ptr<TForm1> ShowForm(const std::string& path) {
    auto form = std::make_unique<TForm1>(path);
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) ADD_FAILURE() << "the form never became active";
    return form;
}

QString CellText(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

std::vector<QString> ColumnTexts(const QAbstractItemModel& model, int column) {
    std::vector<QString> texts;
    for (int row = 0; row < model.rowCount(); ++row) texts.push_back(CellText(model, row, column));
    return texts;
}

ModalBoxCloser::ModalBoxCloser() {
    poll_.setInterval(10);
    connect(&poll_, &QTimer::timeout, this, &ModalBoxCloser::CloseOpenBox);
    poll_.start();
}

void ModalBoxCloser::CloseOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    const QRect screen = box->screen()->availableGeometry();
    const QPoint offCentre = box->frameGeometry().center() - screen.center();
    seen_.push_back(SeenBox{box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                            static_cast<int>(box->buttons().size()), offCentre.manhattanLength() <= 4});
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->reject();
}

}  // namespace uitest
