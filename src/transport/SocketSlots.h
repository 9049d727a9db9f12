#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/LinkedList.h"

namespace tarn {

// The reusable request slots of the socket protocol and its request lists.
// A slot is free (in FreeSlots), taken at a request's first chunk and
// receiving (PendingSockets: connection index, extra data the slot; the text
// itself is collected by the connection), then complete (its Data the whole
// request's text; AnsweredSockets, same form, and its number in ProcessQueue
// until it is taken to be answered), and is released back to FreeSlots.
// Slots are made 10 at a time, numbered from 1 (slot 0 is never used), at
// most 32767.
class SocketSlots {
public:
    static constexpr int32_t kGrowStep = 10;
    static constexpr int32_t kMostSlots = 32767;

    struct StorageItem {
        int16_t SckIndex = 0;  // the connection that owns the slot
        std::string Data;      // the complete request's text (empty while it is received)
        bool TooLarge = false; // refused: it grew past the size a request may have
    };

    SocketSlots();

    // No slots, every list empty.
    void Reset();

    // The slot receiving connection `SckIndex`'s current request; 0 when none.
    int32_t PendingSlot(int16_t SckIndex);
    // A free slot for the connection's next request, entered in
    // PendingSockets. With none free the storage grows by 10 first and
    // `grown` hears the new StorageSize. 0 when all 32767 slots are held.
    int32_t TakeSlot(int16_t SckIndex, const std::function<void(int32_t StorageSize)>& grown);
    // The request received in `slot` is complete: it moves from
    // PendingSockets to AnsweredSockets and joins the end of ProcessQueue.
    void Queue(int32_t slot);
    // Takes the oldest complete request off ProcessQueue; 0 when there is none.
    int32_t Dequeue();
    // Takes the oldest complete request whose connection `may` allows; 0
    // when there is none. A connection passed over keeps its order.
    int32_t DequeueFirst(const std::function<bool(int16_t SckIndex)>& may);
    // The complete requests of the connection waiting on ProcessQueue.
    int32_t QueuedOf(int16_t SckIndex);
    // Takes `slot` off ProcessQueue; false when it was not queued.
    bool Unqueue(int32_t slot);
    // Empties the slot, drops its entry from PendingSockets or
    // AnsweredSockets and appends it to FreeSlots.
    void Release(int32_t slot);
    // The connection's slots: the complete ones, oldest first, then the one receiving.
    std::vector<int32_t> SlotsOf(int16_t SckIndex);

    StorageItem& Item(int32_t slot) { return SocketStorage_[static_cast<size_t>(slot)]; }
    const StorageItem& Item(int32_t slot) const { return SocketStorage_[static_cast<size_t>(slot)]; }
    int16_t StorageSize() const { return StorageSize_; }
    int32_t FreeCount() const { return FreeSlots_.Count(); }
    int32_t PendingCount() const { return PendingSockets_.Count(); }
    int32_t AnsweredCount() const { return AnsweredSockets_.Count(); }
    int32_t QueuedCount() const { return ProcessQueue_.Count(); }

private:
    // The entry of `list` whose extra data is `slot`; 0 when none.
    static int32_t EntryOfSlot(LinkedList& list, int32_t slot);
    static int32_t SlotNumber(const ListValue& value) { return static_cast<int32_t>(value.Number()); }
    bool Grow(const std::function<void(int32_t StorageSize)>& grown);

    std::vector<StorageItem> SocketStorage_;
    int16_t StorageSize_ = 0;
    LinkedList FreeSlots_;
    LinkedList PendingSockets_;
    LinkedList AnsweredSockets_;
    LinkedList ProcessQueue_;
};

}  // namespace tarn
