// The floor for the program's start: a bare Qt window with the same widgets
// in the same places and fonts (four buttons, two labels, a table view with
// an empty model), without the program's icon, style, database layer or grid
// code. start_bench starts it and the program alike.

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>

namespace {

QFont WithPixelSize(QFont font, int pixels) {
    font.setPixelSize(pixels);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Form1"));
    window.resize(696, 480);
    window.setFont(WithPixelSize(window.font(), 11));
    const struct {
        const char* text;
        QRect place;
    } buttons[] = {{"Connect", {200, 16, 75, 25}},
                   {"clear data", {280, 16, 75, 25}},
                   {"insert 50", {200, 48, 75, 25}},
                   {"all", {280, 48, 75, 25}}};
    for (const auto& button : buttons) (new QPushButton(QString::fromLatin1(button.text), &window))->setGeometry(button.place);
    auto* label = new QLabel(QStringLiteral("Label1"), &window);
    label->move(512, 24);
    label->adjustSize();
    auto* progress = new QLabel(QStringLiteral("Label2"), &window);
    progress->setFont(WithPixelSize(progress->font(), 32));
    progress->move(216, 88);
    progress->adjustSize();
    auto* grid = new QTableView(&window);
    grid->setGeometry(128, 152, 320, 120);
    grid->horizontalHeader()->setFont(WithPixelSize(grid->horizontalHeader()->font(), 11));
    QStandardItemModel model;
    grid->setModel(&model);
    window.move(192, 107);
    window.show();
    return application.exec();
}
