// "all" on a table of a million rows reads one batch; the rest comes as the
// grid scrolls towards the end.
#include <gtest/gtest.h>

#include <chrono>

#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "dbaccess/TZQuery.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/Unit1.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kBatch = static_cast<int>(dbaccess::TZQuery::kFetchBatch);

TEST(LargeTableTest, AllShowsTheFirstBatchAtOnceAndScrollingFetchesTheRest) {
    testsupport::TempDir dir;
    const std::string database = dir.File("test.s3db");
    uitest::CreateAdmTable(database);
    // Row k holds the number k, so the first and last cells checked below show which rows were
    // read: index 0 holds 1, index 999999 holds 1000000.
    testsupport::SqliteFile(database).Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
        ") INSERT INTO adm (f_user) SELECT i FROM n");
    auto form = uitest::ShowForm(database);
    QTableView& grid = *form->DBGrid1;
    QAbstractItemModel& model = *grid.model();

    // The time covers connecting, the query and the first layout, but not filling the table, which
    // is done by now.
    const auto started = std::chrono::steady_clock::now();
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    QCoreApplication::processEvents();  // let the grid lay out and ask for what it shows
    const auto shown = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(model.rowCount(), kBatch);
    // The query is asked as well as the model: rows read ahead but not shown would pass the check
    // on the model alone.
    EXPECT_EQ(form->zq1.RecordCount(), dbaccess::TZQuery::kFetchBatch);
    EXPECT_LT(shown, std::chrono::seconds(2));
    EXPECT_EQ(uitest::CellText(model, 0, 1), "1");

    grid.scrollToBottom();
    EXPECT_EQ(model.rowCount(), 2 * kBatch) << "reaching the last row read fetches the next batch";

    while (model.canFetchMore(QModelIndex())) model.fetchMore(QModelIndex());
    // The loop above asks the model directly, without the view, until nothing is left, so the
    // total proves that no batch was lost or repeated.
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(uitest::CellText(model, kRows - 1, 1), QString::number(kRows));
}

}  // namespace
