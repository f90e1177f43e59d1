// The data source's listeners: told of every change in the order they came,
// and free to add and remove listeners (themselves included) while being told.
#include "dbaccess/TDataSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbaccess/TZQuery.h"

namespace {

using dbaccess::DataEvent;
using dbaccess::TDataSource;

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

}  // namespace
