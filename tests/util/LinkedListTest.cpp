#include <gtest/gtest.h>

#include <memory>

#include "util/LinkedList.h"
#include "RaisedNumber.h"

namespace tarn {
namespace {

using test::RaisedNumber;

// The items from first to last, as text.
std::string Walk(LinkedList& list) {
    std::string items;
    for (list.MoveFirst(); !list.EOL(); list.MoveNext()) {
        items += list.Item().Text() + ",";
    }
    return items;
}

TEST(LinkedListTest, IndexesAreHandedOutInOrderAndTheLastFreedIsReusedFirst) {
    LinkedList list;
    EXPECT_EQ(list.Add("a"), 1);
    EXPECT_EQ(list.Add("b"), 2);
    EXPECT_EQ(list.Add("c"), 3);
    list.Remove(2);
    EXPECT_EQ(list.Add("d"), 2);
    list.Remove(1);
    list.Remove(3);
    EXPECT_EQ(list.Add("e"), 3);
    EXPECT_EQ(list.Add("f"), 1);
    EXPECT_EQ(Walk(list), "d,e,f,");
    EXPECT_EQ(list.Count(), 3);
}

TEST(LinkedListTest, TheTableGrowsByTheStepAndIndexesStayValid) {
    LinkedList list;
    EXPECT_EQ(list.Capacity(), 100);
    for (int i = 1; i <= 100; ++i) {
        ASSERT_EQ(list.Add(i * 10), i);
    }
    EXPECT_EQ(list.Capacity(), 100);
    EXPECT_EQ(list.Add(1010), 101);
    EXPECT_EQ(list.Capacity(), 200);
    for (int i = 1; i <= 101; ++i) {
        ASSERT_EQ(list.Item(i).Number(), i * 10);
    }
    list.SetSize(150, 0);
    EXPECT_EQ(list.Capacity(), 200);
    list.SetSize(250, 0);
    EXPECT_EQ(list.Capacity(), 250);
    for (int i = 102; i <= 250; ++i) {
        list.Add(i);
    }
    EXPECT_EQ(RaisedNumber([&] { list.Add(0); }), 5);
    EXPECT_EQ(list.Count(), 250);
    EXPECT_EQ(RaisedNumber([&] { list.SetSize(0, 10); }), 5);
    EXPECT_EQ(RaisedNumber([&] { list.SetSize(10, -1); }), 5);
}

TEST(LinkedListTest, AddPlacesInFrontOfOrBehindAnEntry) {
    LinkedList list;
    list.Add("x", -1);
    EXPECT_EQ(Walk(list), "x,");
    const int32_t y = list.Add("y");
    list.Add("first", -1);
    list.Add("before-y", y);
    list.Add("after-y", 0, y);
    list.Add("last", 0, list.Find("after-y"));
    EXPECT_EQ(Walk(list), "first,x,before-y,y,after-y,last,");
    for (int32_t bad : {99, 101, 1000}) {
        EXPECT_EQ(RaisedNumber([&] { list.Add("no", bad); }), 5) << bad;
        EXPECT_EQ(RaisedNumber([&] { list.Add("no", 0, bad); }), 5) << bad;
    }
    EXPECT_EQ(list.Count(), 6);
}

TEST(LinkedListTest, CursorWalksAndLeavesAtEitherSide) {
    LinkedList list;
    EXPECT_TRUE(list.BOL());
    EXPECT_TRUE(list.EOL());
    list.Add(1);
    list.Add(2);
    list.MoveFirst();
    list.MoveNext();
    list.MoveNext();
    EXPECT_TRUE(list.EOL());
    EXPECT_FALSE(list.BOL());
    EXPECT_EQ(RaisedNumber([&] { list.Item(); }), 5);
    list.MoveNext();
    EXPECT_EQ(list.CurrIndex(), 0);
    list.MoveLast();
    list.MovePrevious();
    list.MovePrevious();
    EXPECT_TRUE(list.BOL());
    EXPECT_FALSE(list.EOL());
    EXPECT_EQ(list.Item(-1).Number(), 1);
    list.SetCurrIndex(77);
    EXPECT_EQ(RaisedNumber([&] { list.MoveNext(); }), 5);
    EXPECT_EQ(RaisedNumber([&] { list.Move(77); }), 5);
    list.Move(2);
    EXPECT_EQ(list.Item().Number(), 2);
}

TEST(LinkedListTest, RemovingTheCurrentEntryMovesTheCursorOn) {
    LinkedList list;
    for (int i = 1; i <= 3; ++i) {
        list.Add(i);
    }
    list.Move(2);
    list.Remove();
    EXPECT_EQ(list.CurrIndex(), 3);
    list.Remove();
    EXPECT_EQ(list.CurrIndex(), 0);
    EXPECT_TRUE(list.EOL());
    EXPECT_EQ(RaisedNumber([&] { list.Remove(2); }), 5);
    EXPECT_EQ(list.Count(), 1);
}

TEST(LinkedListTest, RemoveAllStartsAfresh) {
    LinkedList list;
    for (int i = 0; i < 150; ++i) {
        list.Add(i);
    }
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Capacity(), 100);
    EXPECT_EQ(list.Add("again"), 1);
}

TEST(LinkedListTest, FindComparesByCode) {
    LinkedList list;
    const int32_t five = list.Add(5);
    const int32_t seven = list.Add(7);
    const int32_t seven2 = list.Add(7);
    const int32_t text = list.Add("socket 12");
    struct Case {
        ListValue value;
        int32_t comparison;
        int32_t start;
        bool backwards;
        int32_t expected;
    } cases[] = {
        {7, 0, -1, false, seven},
        {7, 0, seven, false, seven2},
        {7, 0, -1, true, seven2},
        {7, 0, seven, true, 0},
        {5, 1, -1, false, seven},
        {7, 2, -1, false, five},
        {5, 3, -1, false, five},
        {5, 4, -1, false, seven},
        {8, 5, -1, false, text},  // a number is less than any text
        {"et 1", 6, -1, false, text},
        {"ET 1", 6, -1, false, 0},
        {"7", 0, -1, false, 0},
        {7, 99, -1, false, seven},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.Find(c.value, c.comparison, c.start, c.backwards), c.expected)
            << c.value.Text() << " code " << c.comparison << " from " << c.start;
        EXPECT_EQ(list.CurrIndex(), c.expected);
    }
    list.Move(seven2);
    EXPECT_EQ(list.Find(7, 0, 0), seven2);
    EXPECT_EQ(RaisedNumber([&] { list.Find(7, 0, 50); }), 5);
}

TEST(LinkedListTest, ObjectsAreComparedByIdentityOnly) {
    LinkedList list;
    auto a = std::make_shared<std::string>("a");
    auto b = std::make_shared<std::string>("a");
    list.Add("a");
    const int32_t ia = list.Add(a);
    const int32_t ib = list.Add(b);
    EXPECT_EQ(list.Find(a), ia);
    EXPECT_EQ(list.Find(b), ib);
    EXPECT_EQ(list.Find(a, 1), ib);
    EXPECT_EQ(list.Find(ListValue(), 1), 1);
    EXPECT_EQ(list.Item(ia).Object<std::string>(), a);
    EXPECT_EQ(list.Item(ia).Object<int>(), nullptr);
    list.SetExtraData(ia, 42);
    EXPECT_EQ(list.ExtraData(ia).Number(), 42);
    list.RemoveByKey(b);
    EXPECT_EQ(list.Find(b), 0);
    EXPECT_EQ(list.Count(), 2);
}

}  // namespace
}  // namespace tarn
