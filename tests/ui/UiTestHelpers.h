#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

class QAbstractItemModel;
class TForm1;

namespace uitest {

// Creates `path` with the table the program works on, holding the given f_user values.
void CreateAdmTable(const std::string& path, const std::vector<std::string>& users = {});

// A form on the database at `path`, shown, exposed and active.
std::unique_ptr<TForm1> ShowForm(const std::string& path);

// The grid model's display text of one cell.
QString CellText(const QAbstractItemModel& model, int row, int column);
// The grid model's display texts of one column, top to bottom.
std::vector<QString> ColumnTexts(const QAbstractItemModel& model, int column);

// What a modal message box showed when it was closed.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    int buttonCount;
    bool centredOnScreen;
};

// Closes every modal message box that opens while it lives, the way a user
// would (OK), and records what each one showed.
class ModalBoxCloser : public QObject {
public:
    ModalBoxCloser();
    const std::vector<SeenBox>& Seen() const { return seen_; }

private:
    void CloseOpenBox();

    QTimer poll_;
    std::vector<SeenBox> seen_;
};

}  // namespace uitest
