#include "ui/window/Unit1.h"

#include <optional>

#include <QAccessible>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "dbaccess/DatabasePath.h"
#include "dbaccess/StoredSettings.h"
#include "ui/accessibility/AccessibleFactory.h"
#include "ui/accessibility/Announcer.h"
#include "ui/accessibility/VisibleFocusStyle.h"
#include "ui/grid/DataSetModel.h"
#include "ui/grid/GridEditKeys.h"
#include "ui/grid/IdleRowReader.h"
#include "ui/grid/LastRowNavigation.h"
#include "ui/grid/RowIndicator.h"
#include "ui/grid/WholeTextDelegate.h"
#include "ui/window/ButtonEnterKey.h"
#include "ui/window/FileCheckWait.h"
#include "ui/window/LockWait.h"
#include "ui/window/MessageBoxes.h"
#include "ui/window/TApplication.h"
#include "ui_Unit1.h"

namespace {

// The parts of the stored layout that the layout file cannot carry: the
// generated code applies only the window's size, and fonts only in points.
constexpr QPoint kStoredPosition(192, 107);
constexpr int kWindowFontPixels = 11;
constexpr int kGridTitleFontPixels = 11;
constexpr int kProgressFontPixels = 32;

QFont WithPixelSize(QFont font, int pixels) {
    font.setPixelSize(pixels);
    // Where the stored family is missing, the system's sans-serif stands in.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : TForm1(dbaccess::DatabasePathBeside(dbaccess::RunningExecutablePath()), parent) {}

TForm1::TForm1(std::string databasePath, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      commands_(ZConnection1, zq1, *this, std::move(databasePath)) {
    // Before any widget asks for its accessible or is drawn.
    ui::InstallAccessibleFactory();
    ui::VisibleFocusStyle::Install();
    // The window's text size as the font every window of this class starts
    // from: the layout's font (its family) then resolves against it, and the
    // widgets are built with it rather than told of a new size once built.
    QApplication::setFont(WithPixelSize(QApplication::font(), kWindowFontPixels), "TForm1");
    ui_->setupUi(this);
    Button1 = ui_->Button1;
    DBGrid1 = ui_->DBGrid1;
    Button2 = ui_->Button2;
    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    Button12 = ui_->Button12;
    Button3 = ui_->Button3;

    dbaccess::ApplyStoredSettings(ZConnection1, zq1, DataSource1);
    checkWait_ = new ui::FileCheckWait(*this);
    ZConnection1.SetFileCheckRunner(checkWait_);
    lockWait_ = new ui::LockWait(*this);
    ZConnection1.SetLockWaiter(lockWait_);

    DBGrid1->setVerticalHeader(new ui::RowIndicator(DBGrid1));
    DBGrid1->setItemDelegate(new ui::WholeTextDelegate(ui::VisibleFocusStyle::kRingWidth, DBGrid1));
    ApplyStoredFonts();
    Label1->adjustSize();
    Label2->adjustSize();
    storedOuterSize_ = size();
    move(kStoredPosition);

    gridModel_ = std::make_unique<ui::DataSetModel>(DataSource1);
    DBGrid1->setModel(gridModel_.get());
    // The grid's accessible table follows the grid's moves from the start,
    // so that a screen reader started later hears the rows said as they are.
    QAccessible::queryAccessibleInterface(DBGrid1);
    // An error the grid met while reading or changing rows, held by its
    // model: shown once the view has finished the work that met it.
    connect(gridModel_.get(), &ui::DataSetModel::Failed, this, &TApplication::ShowException, Qt::QueuedConnection);
    new ui::GridEditKeys(*DBGrid1);       // owned by the grid
    new ui::LastRowNavigation(*DBGrid1);  // owned by the grid, after the model is set
    rowReader_ = std::make_unique<ui::IdleRowReader>(*gridModel_, DataSource1, *DBGrid1->viewport());
    results_ = new ui::Announcer(this);
    rowCount_ = std::make_unique<ui::RowCountAnnouncement>(*gridModel_, *results_);

    for (QPushButton* button : {Button1, Button2, Button12, Button3}) new ui::ButtonEnterKey(*button);  // owned by the button
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button12, &QPushButton::clicked, this, &TForm1::Button12Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
}

TForm1::~TForm1() {
    ZConnection1.SetFileCheckRunner(nullptr);
    ZConnection1.SetLockWaiter(nullptr);
    // The reader announces through the model, and both listen to DataSource1:
    // they let go before the components die.
    rowReader_.reset();
    rowCount_.reset();
    DBGrid1->setModel(nullptr);
    gridModel_.reset();
    // Closing drops the grid's pending edits; nothing is written back.
    zq1.Close();
    ZConnection1.Disconnect();
}

void TForm1::ApplyStoredFonts() {
    Label2->setFont(WithPixelSize(Label2->font(), kProgressFontPixels));
    DBGrid1->horizontalHeader()->setFont(WithPixelSize(DBGrid1->horizontalHeader()->font(), kGridTitleFontPixels));
    // Rows as tall as their text needs rather than the style's roomier default.
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->verticalHeader()->minimumSectionSize());
}

void TForm1::ShowProgress(const std::string& text) {
    // QLabel tells assistive technologies of every new text while its
    // accessible name is empty: 52 name changes for "insert 50". A name held
    // for the command keeps them to one here and one when it ends.
    if (commandRunning_ && !progressNameHeld_) {
        progressNameHeld_ = true;
        Label2->setAccessibleName(tr("Working"));
    }
    const QRect before = Label2->geometry();
    Label2->setText(QString::fromStdString(text));
    Label2->adjustSize();
    // The running command keeps the event loop waiting, so paint now: the
    // label, and the part of the window a shrinking label has uncovered.
    repaint(before.united(Label2->geometry()));
}

void TForm1::ShowMessage(const std::string& text) {
    if (commandRunning_) messageShown_ = true;
    lockWait_->End();  // the box takes the place of the wait's dialog
    ui::ShowMessageBox(QString::fromStdString(text), QMessageBox::NoIcon);
}

// Each command's result is said once; after an error, the error box says it.
void TForm1::Button1Click() {
    if (Run(&commands::TestCommands::InsertFifty)) results_->Say(Label2->text(), ui::ResultKind::InsertDone);
}

// "all" closes the query and opens it again; the grid starts over once, for both.
void TForm1::Button2Click() {
    if (Run(&commands::TestCommands::ShowAll, GridReset::OnceAtEnd)) rowCount_->Start();
}

void TForm1::Button12Click() {
    if (Run(&commands::TestCommands::ClearData)) results_->Say(tr("All rows deleted"), ui::ResultKind::RowsDeleted);
}

void TForm1::Button3Click() {
    if (!Run(&commands::TestCommands::Connect)) return;
    const QString file = QFileInfo(QString::fromStdString(ZConnection1.Database())).fileName();
    results_->Say(tr("Database set to %1").arg(file), ui::ResultKind::DatabaseSet);
}

bool TForm1::Run(void (commands::TestCommands::*command)(), GridReset reset) {
    // While a command waits for the file check or another program's lock,
    // the window keeps answering; no other command may start in the middle
    // of it (a screen reader's action on a button comes past the wait's
    // input filter).
    if (commandRunning_) return false;
    results_->Withdraw();
    rowCount_->Cancel();
    commandRunning_ = true;
    messageShown_ = false;
    bool ended = false;
    // An error that leaves a command goes to the default error display here:
    // unwinding through the toolkit's click handling would skip its clean-up.
    try {
        // Ends before the error display, which lets the grid paint again.
        std::optional<ui::DataSetModel::SingleReset> singleReset;
        if (reset == GridReset::OnceAtEnd) singleReset.emplace(*gridModel_);
        (commands_.*command)();
        ended = true;
    } catch (...) {
        lockWait_->End();  // the error takes the place of the wait's dialog
        TApplication::ShowCurrentException();
    }
    lockWait_->End();
    commandRunning_ = false;
    if (progressNameHeld_) {
        // Label2's name is its final text again.
        progressNameHeld_ = false;
        Label2->setAccessibleName(QString());
    }
    // The user closed the window while the command waited.
    if (checkWait_->CloseRequested() || lockWait_->CloseRequested()) QTimer::singleShot(0, this, &QWidget::close);
    return ended && !messageShown_;
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitOuterSize();
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FitOuterSize();
}

void TForm1::FitOuterSize() {
    // The stored size includes the window frame, which the window system makes
    // known only once it has framed the window.
    if (outerSizeFitted_ || !isWindow()) return;
    const QSize frame = frameGeometry().size() - size();
    if (frame.isNull()) return;
    outerSizeFitted_ = true;
    resize(storedOuterSize_ - frame);
}
