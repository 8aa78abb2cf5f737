#include "core/SortedList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> ids(const TZeitSortList &list)
{
    std::vector<int> out;
    for (const TZeitSort *z : list)
        out.push_back(z->Id);
    return out;
}

TEST(TZeitSortList, OrdersByTimeThenId)
{
    TZeitSortList list;
    list.AddZeit(7, 100);
    list.AddZeit(3, 100);
    list.AddZeit(1, 50);
    EXPECT_EQ(ids(list), (std::vector<int>{1, 3, 7}));
}

TEST(TZeitSortList, AddSortedReturnsTheIndex)
{
    TZeitSortList list;
    EXPECT_EQ(list.AddZeit(1, 300), 0);
    EXPECT_EQ(list.AddZeit(2, 100), 0);
    EXPECT_EQ(list.AddZeit(3, 200), 1);
    EXPECT_EQ(list.AddZeit(4, 400), 3);
    EXPECT_EQ(ids(list), (std::vector<int>{2, 3, 1, 4}));
}

TEST(TZeitSortList, FindStopsAtTheFirstGreaterItem)
{
    TZeitSortList list;
    for (int i = 0; i < 5; ++i)
        list.AddZeit(i, i * 10);
    const TZeitSort *found = list.Find(TZeitSort{3, 30});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Id, 3);
    EXPECT_EQ(list.Find(TZeitSort{3, 31}), nullptr);
    EXPECT_EQ(list.Find(TZeitSort{9, 99}), nullptr);
}

// An item that counts its destructions, to see that the list frees what it owns.
struct Counted
{
    int key;
    int arrival;
    int *freed;
    ~Counted() { ++*freed; }
};

// Equal keys compare 0: they must stay in the order they arrived.
class ByKey : public TDWSortedList<Counted>
{
public:
    int Compare(const Counted &a, const Counted &b) const override { return a.key - b.key; }
};

// The base order: every pair compares 1, so items stay in arrival order.
class Unordered : public TDWSortedList<Counted>
{
};

TEST(TDWSortedList, EqualKeysKeepArrivalOrder)
{
    int freed = 0;
    ByKey list;
    const int keys[] = {5, 1, 5, 3, 1, 5};
    for (int i = 0; i < 6; ++i)
        list.AddSorted(std::make_unique<Counted>(keys[i], i, &freed));
    std::vector<std::pair<int, int>> order;
    for (const Counted *c : list)
        order.emplace_back(c->key, c->arrival);
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 1}, {1, 4}, {3, 3}, {5, 0}, {5, 2}, {5, 5}}));
    // Find gives the first of equal items.
    EXPECT_EQ(list.Find(Counted{5, -1, &freed})->arrival, 0);
}

TEST(TDWSortedList, BaseCompareKeepsArrivalOrderAndFindsNothing)
{
    int freed = 0;
    Unordered list;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.AddSorted(std::make_unique<Counted>(10 - i, i, &freed)), i);
    // The first item already compares 1 against any key.
    EXPECT_EQ(list.Find(Counted{10, 0, &freed}), nullptr);
}

TEST(TDWSortedList, OwnsItsItems)
{
    int freed = 0;
    {
        ByKey list;
        for (int i = 0; i < 3; ++i)
            list.AddSorted(std::make_unique<Counted>(i, i, &freed));
        list.Clear();
        EXPECT_EQ(freed, 3);
        EXPECT_EQ(list.Count(), 0);
        list.AddSorted(std::make_unique<Counted>(1, 1, &freed));
        list.AddSorted(std::make_unique<Counted>(2, 2, &freed));
        list.Delete(0);
        EXPECT_EQ(freed, 4);
        std::unique_ptr<Counted> taken = list.Extract(0);
        EXPECT_EQ(freed, 4);
    }
    EXPECT_EQ(freed, 5);
}

// After plain Add the list is no longer in order; AddSorted then walks it
// from the start as its rule says.
TEST(TDWSortedList, AddSortedIntoAnUnorderedListWalksFromTheStart)
{
    int freed = 0;
    ByKey list;
    list.Add(std::make_unique<Counted>(9, 0, &freed));
    list.Add(std::make_unique<Counted>(1, 1, &freed));
    EXPECT_EQ(list.AddSorted(std::make_unique<Counted>(5, 2, &freed)), 0);
}

TEST(TZeitSortList, ManyItemsStaySorted)
{
    TZeitSortList list;
    for (int i = 0; i < 5000; ++i)
        list.AddZeit(i, (i * 7919) % 1000);
    for (int i = 1; i < list.Count(); ++i)
        ASSERT_LE(list.Compare(*list[i - 1], *list[i]), 0) << i;
}

} // namespace
