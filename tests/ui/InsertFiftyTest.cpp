// "insert 50" through the real button: the progress label must be painted at
// every step while the command holds the event loop.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "dbaccess/TZQuery.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/Unit1.h"

namespace {

// At every paint of Label2, records its text and how many rows adm holds as
// the form's own connection sees them then (inside its transaction); -1 while
// the connection is closed.
class Label2Paints : public QObject {
public:
    explicit Label2Paints(TForm1& form) : form_(form) { form_.Label2->installEventFilter(this); }
    ~Label2Paints() override { form_.Label2->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) paints.emplace_back(form_.Label2->text().toStdString(), RowsSeen());
        return false;
    }

    // The paints, each run of paints of the same text and row count as one.
    std::vector<std::pair<std::string, long long>> Distinct() const {
        std::vector<std::pair<std::string, long long>> distinct;
        for (const auto& paint : paints)
            if (distinct.empty() || distinct.back() != paint) distinct.push_back(paint);
        return distinct;
    }

    std::vector<std::pair<std::string, long long>> paints;

private:
    long long RowsSeen() {
        if (!form_.ZConnection1.Connected()) return -1;
        dbaccess::TZQuery counter;
        counter.SetConnection(&form_.ZConnection1);
        counter.SetSQL("select count(*) from adm");
        counter.Open();
        return counter.Cell(0, 0).integer;
    }

    TForm1& form_;
};

TEST(InsertFiftyTest, Label2IsPaintedWithEachNumberBeforeItsRowIsInsertedThenOK) {
    testsupport::TempDir dir;
    const std::string database = dir.File("test.s3db");
    uitest::CreateAdmTable(database);
    auto form = uitest::ShowForm(database);
    uitest::ModalBoxCloser boxes;
    Label2Paints label2(*form);

    QTest::mouseClick(form->Button1, Qt::LeftButton);

    std::vector<std::pair<std::string, long long>> expected;
    for (int n = 1; n <= 50; ++n) expected.emplace_back(std::to_string(n), n - 1);
    expected.emplace_back("OK", 50);
    auto painted = label2.Distinct();
    // The label is emptied first; empty, it has nothing to paint, or paints
    // before the connection opens.
    if (!painted.empty() && painted.front() == std::pair<std::string, long long>{"", -1}) painted.erase(painted.begin());
    EXPECT_EQ(painted, expected);
    EXPECT_EQ(form->Label2->text(), "OK");
    EXPECT_TRUE(boxes.Seen().empty());

    std::vector<std::string> numbers;
    for (int n = 1; n <= 50; ++n) numbers.push_back(std::to_string(n));
    testsupport::SqliteFile file(database);
    EXPECT_EQ(file.Column("SELECT f_user FROM adm ORDER BY id"), numbers);
}

}  // namespace
