#include <gtest/gtest.h>

#include <vector>

#include "transport/SocketSlots.h"

namespace tarn {
namespace {

TEST(SocketSlotsTest, GrowthStopsAtTheLastSlotNumber) {
    SocketSlots slots;
    std::vector<int32_t> sizes;
    auto grown = [&](int32_t size) { sizes.push_back(size); };
    for (int32_t connection = 1; connection <= SocketSlots::kMostSlots; ++connection)
        ASSERT_EQ(slots.TakeSlot(static_cast<int16_t>(connection), grown), connection);
    EXPECT_EQ(slots.StorageSize(), SocketSlots::kMostSlots);
    EXPECT_EQ(sizes.back(), SocketSlots::kMostSlots);
    EXPECT_EQ(sizes[sizes.size() - 2], 32760);
    EXPECT_EQ(slots.TakeSlot(1, grown), 0);
    slots.Release(40);
    EXPECT_EQ(slots.TakeSlot(1, grown), 40);
}

TEST(SocketSlotsTest, FreedSlotsAreReusedOldestReleasedFirst) {
    SocketSlots slots;
    for (int16_t connection = 1; connection <= 10; ++connection) slots.TakeSlot(connection, {});
    slots.Queue(7);
    slots.Release(5);
    EXPECT_EQ(slots.Dequeue(), 7);
    slots.Release(7);
    EXPECT_EQ(slots.AnsweredCount(), 0);
    EXPECT_EQ(slots.PendingCount(), 8);
    EXPECT_EQ(slots.TakeSlot(11, {}), 5);
    EXPECT_EQ(slots.TakeSlot(12, {}), 7);
    EXPECT_EQ(slots.StorageSize(), 10);
}

}  // namespace
}  // namespace tarn
