#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "commands/Display.h"
#include "commands/TestCommands.h"
#include "dbaccess/TDataSource.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"

class QLabel;
class QPushButton;
class QTableView;

namespace Ui {
class TForm1;
}
namespace ui {
class Announcer;
class DataSetModel;
class FileCheckWait;
class IdleRowReader;
class LockWait;
class RowCountAnnouncement;
}

// The main window: the four command buttons, the progress label Label2, the
// label Label1 that never changes, and the grid DBGrid1 showing zq1's rows. It
// owns the database components and gives the commands their display.
// A screen reader hears each command's result once when it ends without an
// error ("OK" after "insert 50", the row count after "all"), through an
// Announcer, and none of Label2's counts on the way. Destroying the window
// closes the query and the connection and drops pending grid edits without
// asking. UI thread only.
class TForm1 : public QWidget, public commands::Display {
    Q_OBJECT
public:
    // The window for the database beside the running executable. Throws
    // std::runtime_error when the system cannot tell the executable's path.
    explicit TForm1(QWidget* parent = nullptr);
    // The window for the database at `databasePath` ("Connect" and "insert 50"
    // point the connection there).
    explicit TForm1(std::string databasePath, QWidget* parent = nullptr);
    ~TForm1() override;

    // Sets Label2's text and paints it before returning.
    void ShowProgress(const std::string& text) override;
    // A modal box with `text`, no icon and OK, centred on the screen.
    void ShowMessage(const std::string& text) override;

private:
    std::unique_ptr<Ui::TForm1> ui_;  // the widgets of the stored layout; the form owns them

public:
    dbaccess::TZConnection ZConnection1;
    dbaccess::TZQuery zq1;
    QPushButton* Button1 = nullptr;
    dbaccess::TDataSource DataSource1;
    QTableView* DBGrid1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button12 = nullptr;
    QPushButton* Button3 = nullptr;

public Q_SLOTS:
    void Button1Click();   // "insert 50"
    void Button2Click();   // "all"
    void Button12Click();  // "clear data"
    void Button3Click();   // "Connect"

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // How the grid learns of the query closing and opening during a command.
    enum class GridReset { PerChange, OnceAtEnd };
    // True when the command ended with neither an error nor a message box.
    bool Run(void (commands::TestCommands::*command)(), GridReset reset = GridReset::PerChange);
    void ApplyStoredFonts();
    void FitOuterSize();

    std::unique_ptr<ui::DataSetModel> gridModel_;
    std::unique_ptr<ui::IdleRowReader> rowReader_;
    ui::Announcer* results_ = nullptr;        // owned by the form
    ui::FileCheckWait* checkWait_ = nullptr;  // owned by the form
    ui::LockWait* lockWait_ = nullptr;        // owned by the form
    std::unique_ptr<ui::RowCountAnnouncement> rowCount_;
    bool commandRunning_ = false;
    bool messageShown_ = false;      // by the running command
    bool progressNameHeld_ = false;  // Label2's accessible name, while the command counts
    commands::TestCommands commands_;
    QSize storedOuterSize_;
    bool outerSizeFitted_ = false;
};
