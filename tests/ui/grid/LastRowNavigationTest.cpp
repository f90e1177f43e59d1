// The grid's way to its true last row works on whatever model the view shows
// at the time, and on none once the view has let its model go.
#include <gtest/gtest.h>

#include <memory>

#include <QScrollBar>
#include <QTableView>
#include <QtTest/QTest>

#include "dbaccess/StoredSettings.h"
#include "dbaccess/TDataSource.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "support/SampleDatabase.h"
#include "support/TempDir.h"
#include "ui/grid/DataSetModel.h"
#include "ui/grid/LastRowNavigation.h"

namespace {

TEST(LastRowNavigationTest, CtrlEndAndTheBottomActionOutliveTheModelTheViewLetGo) {
    testsupport::TempDir dir;
    const std::string database = dir.File("test.s3db");
    testsupport::CreateNumberedSampleDatabase(database, 3 * static_cast<int>(dbaccess::TZQuery::kFetchBatch));
    dbaccess::TZConnection connection;
    dbaccess::TZQuery query;
    dbaccess::TDataSource source;
    dbaccess::ApplyStoredSettings(connection, query, source);
    connection.SetDatabase(database);
    QTableView view;
    auto model = std::make_unique<ui::DataSetModel>(source);
    view.setModel(model.get());
    new ui::LastRowNavigation(view);  // owned by the view
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    query.Open();
    view.setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(model->rowCount(), 3 * static_cast<int>(dbaccess::TZQuery::kFetchBatch)) << "every row read";

    // As the window does when it closes: the view lets the model go first.
    query.Close();
    query.Open();
    view.setModel(nullptr);
    model.reset();
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_TRUE(query.CanFetchMore()) << "nothing read for a model that is gone";
}

}  // namespace
