#include "dbaccess/ObserverList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dbaccess::ObserverList;

struct Observer {
    std::string name;
};

std::vector<std::string> Told(ObserverList<Observer*>& list) {
    std::vector<std::string> told;
    list.ForEach([&](Observer* observer) { told.push_back(observer->name); });
    return told;
}

// Observers are told in the order they came; one removed while the list is
// told is not told after that, one added then is told from the next change
// on, and a nested walk sees the same rules.
TEST(ObserverListTest, ObserversChangingTheListWhileToldSeeTheNextChange) {
    Observer a{"a"}, b{"b"}, c{"c"}, d{"d"};
    ObserverList<Observer*> list;
    for (Observer* o : {&a, &b, &c}) list.Add(o);
    EXPECT_EQ(Told(list), (std::vector<std::string>{"a", "b", "c"}));

    std::vector<std::string> told;
    list.ForEach([&](Observer* observer) {
        told.push_back(observer->name);
        if (observer == &a) {
            list.RemoveIf([&](Observer* o) { return o == &b; });
            list.Add(&d);
            // A walk inside the walk: b is gone already, d comes last.
            EXPECT_EQ(Told(list), (std::vector<std::string>{"a", "c", "d"}));
        }
    });
    EXPECT_EQ(told, (std::vector<std::string>{"a", "c"})) << "b removed before its turn, d added during the walk";
    EXPECT_EQ(Told(list), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_TRUE(list.Any([&](Observer* o) { return o == &d; }));
    EXPECT_FALSE(list.Any([&](Observer* o) { return o == &b; }));
}

// An observer may remove itself, and every other, while it is told.
TEST(ObserverListTest, AnObserverMayEmptyTheListWhileItIsTold) {
    Observer a{"a"}, b{"b"};
    ObserverList<Observer*> list;
    list.Add(&a);
    list.Add(&b);
    std::vector<std::string> told;
    list.ForEach([&](Observer* observer) {
        told.push_back(observer->name);
        list.RemoveIf([](Observer*) { return true; });
    });
    EXPECT_EQ(told, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(Told(list).empty());
}

}  // namespace
