// "insert 50" through the real button: the progress label must be painted at
// every step while the command holds the event loop.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include "WindowTest.h"
#include "dbaccess/TZQuery.h"
#include "support/SqliteFile.h"
#include "ui/window/Unit1.h"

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

class InsertFiftyTest : public uitest::WindowTest {};

TEST_F(InsertFiftyTest, Label2IsPaintedWithEachNumberBeforeItsRowIsInsertedThenOK) {
    CreateTable();
    TForm1& form = ShowForm();
    Label2Paints label2(form);

    QTest::mouseClick(form.Button1, Qt::LeftButton);

    std::vector<std::pair<std::string, long long>> expected;
    for (int n = 1; n <= 50; ++n) expected.emplace_back(std::to_string(n), n - 1);
    expected.emplace_back("OK", 50);
    auto painted = label2.Distinct();
    // The label is emptied first; empty, it has nothing to paint, or paints
    // before the connection opens.
    if (!painted.empty() && painted.front() == std::pair<std::string, long long>{"", -1}) painted.erase(painted.begin());
    EXPECT_EQ(painted, expected);
    EXPECT_EQ(form.Label2->text(), "OK");
    EXPECT_TRUE(boxes_.Seen().empty());

    std::vector<std::string> numbers;
    for (int n = 1; n <= 50; ++n) numbers.push_back(std::to_string(n));
    testsupport::SqliteFile file(database_);
    EXPECT_EQ(file.Column("SELECT f_user FROM adm ORDER BY id"), numbers);
}

// What the event loop meets once the click has returned: nothing queued by the
// command may still change the label, and the label fits its final text.
TEST_F(InsertFiftyTest, AfterTheClickLabel2ReadsOKSizedToItsText) {
    CreateTable();
    TForm1& form = ShowForm();

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QString text;
    QSize size;
    QSize fit;
    bool ran = false;
    QTimer::singleShot(0, &form, [&] {
        text = form.Label2->text();
        size = form.Label2->size();
        fit = form.Label2->sizeHint();
        ran = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }));

    EXPECT_EQ(text, "OK");
    EXPECT_EQ(size, fit);
    EXPECT_TRUE(boxes_.Seen().empty());
}

// The command holds the event loop, so whatever a shrinking label uncovers
// must be painted at once, or the longer text's pixels stay on screen.
TEST_F(InsertFiftyTest, AShrinkingLabel2LeavesNoPixelsOfTheLongerText) {
    TForm1& form = ShowForm();
    const QRect window = form.rect();

    for (const char* longer : {"50", "a much longer progress text"}) {
        SCOPED_TRACE(longer);
        form.ShowProgress(longer);
        const QRect longArea = form.Label2->geometry();
        form.ShowProgress("1");
        ASSERT_LT(form.Label2->width(), longArea.width());

        // What the window system holds now, against the window drawn afresh.
        const QImage onScreen =
            form.screen()->grabWindow(form.winId(), 0, 0, window.width(), window.height()).toImage();
        const QImage fresh = form.grab(window).toImage();
        ASSERT_EQ(onScreen.size(), fresh.size());
        const QRect area = longArea.united(form.Label2->geometry());
        int stale = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (onScreen.pixel(x, y) != fresh.pixel(x, y)) ++stale;
        EXPECT_EQ(stale, 0) << "pixels differing in " << area.width() << "x" << area.height() << " at "
                            << area.x() << "," << area.y();
    }
}

}  // namespace
