#include <gtest/gtest.h>


#include "util/CStringBuilder.h"
#include "RaisedNumber.h"

namespace tarn {
namespace {

using test::RaisedNumber;

TEST(CStringBuilderTest, AppendGrowsByWholeChunks) {
    CStringBuilder builder;
    EXPECT_EQ(builder.Capacity(), 0);
    EXPECT_EQ(builder.ToString(), "");
    for (const char* piece : {"a", "b", "c", ""}) {
        builder.Append(piece);
    }
    EXPECT_EQ(builder.ToString(), "abc");
    EXPECT_EQ(builder.Length(), 3);
    EXPECT_EQ(builder.Capacity(), 8192);

    CStringBuilder big;
    const std::string piece(20000, 'p');
    big.Append(piece);
    EXPECT_EQ(big.Capacity(), 24576);
    EXPECT_EQ(big.ToString(), piece);
    big.Append("!");
    EXPECT_EQ(big.Capacity(), 24576);
    EXPECT_EQ(big.ToString(), piece + "!");
}

TEST(CStringBuilderTest, ChunkSizeSetsTheGrowStep) {
    CStringBuilder builder;
    builder.SetChunkSize(10);
    builder.Append(std::string(25, 'x'));
    EXPECT_EQ(builder.Capacity(), 30);
    EXPECT_EQ(RaisedNumber([&] { builder.SetChunkSize(0); }), 5);
    EXPECT_EQ(builder.ChunkSize(), 10);
}

TEST(CStringBuilderTest, TheStringReplacesAndHeapMinimizeShrinksByChunks) {
    CStringBuilder builder;
    builder.Append(std::string(20000, 'p'));
    builder.SetTheString("x");
    EXPECT_EQ(builder.ToString(), "x");
    EXPECT_EQ(builder.Capacity(), 24576);
    builder.HeapMinimize();
    EXPECT_EQ(builder.Capacity(), 8192);
    EXPECT_EQ(builder.ToString(), "x");
    builder.SetTheString("");
    EXPECT_EQ(builder.ToString(), "");
    EXPECT_EQ(builder.Capacity(), 0);
}

TEST(CStringBuilderTest, InsertAndRemoveMoveTheContent) {
    struct Case {
        int32_t position;
        const char* expected;
    } inserts[] = {{0, "XYabc"}, {1, "aXYbc"}, {3, "abcXY"}};
    for (const Case& c : inserts) {
        CStringBuilder builder;
        builder.Append("abc");
        builder.Insert(c.position, "XY");
        EXPECT_EQ(builder.ToString(), c.expected) << c.position;
    }
    CStringBuilder builder;
    builder.Append("abc");
    EXPECT_EQ(RaisedNumber([&] { builder.Insert(4, "X"); }), 9);
    EXPECT_EQ(RaisedNumber([&] { builder.Insert(-1, "X"); }), 9);
    EXPECT_EQ(RaisedNumber([&] { builder.Remove(2, 2); }), 9);
    EXPECT_EQ(builder.ToString(), "abc");
    builder.Remove(1, 1);
    EXPECT_EQ(builder.ToString(), "ac");
    EXPECT_EQ(builder.Capacity(), 8192);
}

TEST(CStringBuilderTest, FindLooksOnlyInTheContent) {
    CStringBuilder builder;
    builder.Append("abcABC");
    builder.Remove(3, 3);
    struct Case {
        const char* text;
        int32_t start;
        int32_t compare;
        int32_t expected;
    } cases[] = {
        {"c", 1, 0, 3}, {"c", 0, 0, 3}, {"c", 3, 0, 3}, {"c", 4, 0, 0}, {"B", 1, 0, 0},
        {"B", 1, 1, 2}, {" ", 1, 0, 0}, {"abc", 1, 0, 1}, {"bcA", 1, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(builder.Find(c.text, c.start, c.compare), c.expected) << c.text << " from " << c.start;
    }
}

}  // namespace
}  // namespace tarn
