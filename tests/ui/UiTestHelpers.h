#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

class QAbstractItemModel;
class TForm1;

// GoogleTest prints a QString in its failure messages as its text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace uitest {

// A form on the database at `path`, shown, exposed and active.
std::unique_ptr<TForm1> ShowForm(const std::string& path);

// "Connect" (pointing the connection at the form's database), then "all",
// clicked as a user would.
void ConnectAndShowAll(TForm1& form);

// The grid model's display text of one cell.
QString CellText(const QAbstractItemModel& model, int row, int column);
// The grid model's display texts of one column, top to bottom.
std::vector<QString> ColumnTexts(const QAbstractItemModel& model, int column);

}  // namespace uitest
