// The message boxes as a screen reader meets them: an alert, named by its
// title, whose text is read from its label. The default error display says
// in its name that it is an error (what its icon shows); the plain "error"
// box of "insert 50" is named by the title alone and says its own text.
// Orca speaks "alert", the name, then the text; UI Automation passes the
// same name on as the window's.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include "WindowTest.h"
#include "support/SqliteFile.h"
#include "ui/window/ApplicationText.h"
#include "ui/window/MessageBoxes.h"
#include "ui/window/Unit1.h"

namespace {

// A box as the accessibility tree shows it while it is open.
struct HeardBox {
    QAccessible::Role role;
    std::string name;
    std::string description;
    std::vector<std::string> texts;  // the names of its static texts: what is read
};

// Keeps each box's accessible view, then hands the box on to the answerer
// that was set before (which closes it with OK).
class HeardBoxes {
public:
    HeardBoxes()
        : previous_(ui::SetMessageBoxReader([this](const QMessageBox& box) {
              QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(const_cast<QMessageBox*>(&box));
              HeardBox heard{iface->role(), iface->text(QAccessible::Name).toStdString(),
                             iface->text(QAccessible::Description).toStdString(), {}};
              for (int i = 0; i < iface->childCount(); ++i)
                  if (iface->child(i)->role() == QAccessible::StaticText) {
                      const QString text = iface->child(i)->text(QAccessible::Name);
                      if (!text.isEmpty()) heard.texts.push_back(text.toStdString());
                  }
              seen_.push_back(heard);
              if (previous_) previous_(box);
          })) {}
    ~HeardBoxes() { ui::SetMessageBoxReader(std::move(previous_)); }
    HeardBoxes(const HeardBoxes&) = delete;
    HeardBoxes& operator=(const HeardBoxes&) = delete;

    const std::vector<HeardBox>& Seen() const { return seen_; }

private:
    std::vector<HeardBox> seen_;
    ui::MessageBoxReader previous_;
};

class MessageBoxAccessibilityTest : public uitest::WindowTest {};

TEST_F(MessageBoxAccessibilityTest, TheErrorDisplayIsNamedAnErrorAndThePlainBoxIsNot) {
    const std::string title = ui::ApplicationTitle(QCoreApplication::applicationFilePath()).toStdString();
    const struct {
        const char* what;
        QPushButton* TForm1::*button;
        std::string name;
        std::string text;
    } cases[] = {
        {"insert 50: the plain box", &TForm1::Button1, title, "error"},
        {"all: the default error display", &TForm1::Button2, title + " error", "no such table: adm."},
    };
    testsupport::SqliteFile(database_).Exec("CREATE TABLE other (x)");  // no table adm: both commands fail
    TForm1& form = ShowForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HeardBoxes heard;

        QTest::mouseClick(form.*c.button, Qt::LeftButton);

        ASSERT_EQ(heard.Seen().size(), 1u);
        const HeardBox& box = heard.Seen().front();
        EXPECT_EQ(box.role, QAccessible::AlertMessage);
        EXPECT_EQ(box.name, c.name);
        EXPECT_EQ(box.description, "");
        EXPECT_EQ(box.texts, std::vector<std::string>{c.text});
    }
    ASSERT_EQ(boxes_.Seen().size(), 2u);
    for (const testsupport::SeenBox& box : boxes_.Seen()) EXPECT_EQ(box.title.toStdString(), title) << "the title shown stays";
}

}  // namespace
