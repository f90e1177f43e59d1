// The data source: it follows its dataset and tells its listeners of every
// change in the order they came; listeners are free to add and remove
// listeners (themselves included) while being told; either the source or the
// dataset may go first.
#include "dbaccess/TDataSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DbTestHelpers.h"
#include "QueryOnNumbers.h"
#include "dbaccess/TZQuery.h"

namespace {

using dbaccess::DataEvent;
using dbaccess::TDataSource;
using dbaccess::TZQuery;
using dbaccess::Value;
using dbtest::EventLog;
using Kind = DataEvent::Kind;

// The source attached to a query over a real file.
class TDataSourceWithAQueryTest : public dbtest::QueryOnNumbers {};

TEST(TDataSourceTest, ListenersMayAddAndRemoveListenersWhileBeingTold) {
    TDataSource source;
    std::vector<std::string> told;
    int second = 0;
    int first = 0;
    first = source.AddListener([&](const DataEvent&) {
        told.push_back("first");
        // Removes itself and the next one, and adds another, in the middle of the round.
        source.RemoveListener(first);
        source.RemoveListener(second);
        source.AddListener([&](const DataEvent&) { told.push_back("added"); });
    });
    second = source.AddListener([&](const DataEvent&) { told.push_back("second"); });
    source.AddListener([&](const DataEvent&) { told.push_back("third"); });

    source.DataSetChanged({DataEvent::Kind::Closed});
    EXPECT_EQ(told, (std::vector<std::string>{"first", "third"}));

    told.clear();
    source.DataSetChanged({DataEvent::Kind::Closed});
    EXPECT_EQ(told, (std::vector<std::string>{"third", "added"}));
}

TEST(TDataSourceTest, ASourceDetachedWhileTheQueryTellsOfItsEndIsNotToldTwice) {
    TDataSource first;
    TDataSource second;
    auto query = std::make_unique<dbaccess::TZQuery>();
    first.SetDataSet(query.get());
    second.SetDataSet(query.get());
    int secondTold = 0;
    first.AddListener([&](const DataEvent&) { second.SetDataSet(nullptr); });
    second.AddListener([&](const DataEvent&) { ++secondTold; });
    // The dying query tells its sources in turn; the first one's listener
    // detaches the second before the query reaches it.
    query.reset();
    EXPECT_EQ(secondTold, 1) << "told once, by its own detaching, and not again by the dying query";
    EXPECT_EQ(second.DataSet(), nullptr);
}

TEST_F(TDataSourceWithAQueryTest, TheDataSourceFollowsItsDataSet) {
    CreateNumbers(3);
    OpenNumbers();
    TDataSource second;
    EventLog secondLog(second);
    second.SetDataSet(&query);
    EXPECT_EQ(second.DataSet(), &query);
    EXPECT_EQ(secondLog.events, (std::vector<DataEvent>{{Kind::Opened}}));

    query.DeleteRow(2);
    EXPECT_EQ(log.events.back(), (DataEvent{Kind::RowDeleted, 2, 1}));
    EXPECT_EQ(secondLog.events.back(), (DataEvent{Kind::RowDeleted, 2, 1}));

    second.SetDataSet(nullptr);
    EXPECT_EQ(secondLog.events.back(), DataEvent{Kind::Closed});
    query.Close();
    EXPECT_EQ(secondLog.events.size(), 3u);  // no longer told
    EXPECT_EQ(log.events.back(), DataEvent{Kind::Closed});

    const int id = source.AddListener([](const DataEvent&) { ADD_FAILURE() << "a removed listener was called"; });
    source.RemoveListener(id);
    OpenNumbers();
}

TEST_F(TDataSourceWithAQueryTest, DestroyingTheQueryFirstDetachesTheDataSource) {
    CreateNumbers(3);
    auto shortLived = std::make_unique<TZQuery>();
    shortLived->SetConnection(&connection);
    shortLived->SetSQL("select * from nums");
    source.SetDataSet(shortLived.get());
    shortLived->Open();
    log.events.clear();

    shortLived.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back(), DataEvent{Kind::Closed});
    source.SetDataSet(&query);  // the source is still usable
    EXPECT_EQ(source.DataSet(), &query);
}

TEST_F(TDataSourceWithAQueryTest, DestroyingTheDataSourceFirstLeavesTheQueryWorking) {
    CreateNumbers(3);
    {
        TDataSource shortLived;
        EventLog shortLog(shortLived);
        shortLived.SetDataSet(&query);
        OpenNumbers();
    }
    query.SetCell(0, 0, Value::Integer(5));
    query.InsertRow(0);
    query.DeleteRow(0);
    query.Close();
    OpenNumbers();
    EXPECT_EQ(query.RecordCount(), 3u);
}

}  // namespace
