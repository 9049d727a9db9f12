#include "transport/SocketSlots.h"

#include <algorithm>

namespace tarn {

SocketSlots::SocketSlots() { Reset(); }

void SocketSlots::Reset() {
    std::vector<StorageItem>(1).swap(SocketStorage_);
    StorageSize_ = 0;
    FreeSlots_.RemoveAll();
    PendingSockets_.RemoveAll();
    AnsweredSockets_.RemoveAll();
    ProcessQueue_.RemoveAll();
}

int32_t SocketSlots::PendingSlot(int16_t SckIndex) {
    int32_t entry = PendingSockets_.Find(SckIndex);
    return entry == 0 ? 0 : SlotNumber(PendingSockets_.ExtraData(entry));
}

bool SocketSlots::Grow(const std::function<void(int32_t StorageSize)>& grown) {
    if (StorageSize_ >= kMostSlots) return false;
    const int32_t size = std::min(StorageSize_ + kGrowStep, kMostSlots);
    if (grown) grown(size);
    for (int32_t slot = StorageSize_ + 1; slot <= size; ++slot) FreeSlots_.Add(slot);
    StorageSize_ = static_cast<int16_t>(size);
    SocketStorage_.resize(static_cast<size_t>(size) + 1);
    return true;
}

int32_t SocketSlots::TakeSlot(int16_t SckIndex, const std::function<void(int32_t StorageSize)>& grown) {
    if (FreeSlots_.IsEmpty() && !Grow(grown)) return 0;
    FreeSlots_.MoveFirst();
    const int32_t slot = SlotNumber(FreeSlots_.Item());
    FreeSlots_.Remove();
    int32_t entry = PendingSockets_.Add(SckIndex);
    PendingSockets_.SetExtraData(entry, slot);
    Item(slot).SckIndex = SckIndex;
    return slot;
}

int32_t SocketSlots::EntryOfSlot(LinkedList& list, int32_t slot) {
    for (list.MoveFirst(); list.CurrIndex() != 0; list.MoveNext())
        if (SlotNumber(list.ExtraData()) == slot) return list.CurrIndex();
    return 0;
}

void SocketSlots::Queue(int32_t slot) {
    int32_t pending = EntryOfSlot(PendingSockets_, slot);
    if (pending != 0) PendingSockets_.Remove(pending);
    int32_t entry = AnsweredSockets_.Add(Item(slot).SckIndex);
    AnsweredSockets_.SetExtraData(entry, slot);
    ProcessQueue_.Add(slot);
}

int32_t SocketSlots::Dequeue() {
    if (ProcessQueue_.IsEmpty()) return 0;
    ProcessQueue_.MoveFirst();
    const int32_t slot = SlotNumber(ProcessQueue_.Item());
    ProcessQueue_.Remove();
    return slot;
}

int32_t SocketSlots::DequeueFirst(const std::function<bool(int16_t SckIndex)>& may) {
    for (ProcessQueue_.MoveFirst(); !ProcessQueue_.EOL(); ProcessQueue_.MoveNext()) {
        const int32_t slot = SlotNumber(ProcessQueue_.Item());
        if (!may(Item(slot).SckIndex)) continue;
        ProcessQueue_.Remove(ProcessQueue_.CurrIndex());
        return slot;
    }
    return 0;
}

int32_t SocketSlots::QueuedOf(int16_t SckIndex) {
    int32_t count = 0;
    for (ProcessQueue_.MoveFirst(); !ProcessQueue_.EOL(); ProcessQueue_.MoveNext())
        count += Item(SlotNumber(ProcessQueue_.Item())).SckIndex == SckIndex;
    return count;
}

bool SocketSlots::Unqueue(int32_t slot) {
    int32_t entry = ProcessQueue_.Find(slot);
    if (entry == 0) return false;
    ProcessQueue_.Remove(entry);
    return true;
}

void SocketSlots::Release(int32_t slot) {
    for (LinkedList* list : {&PendingSockets_, &AnsweredSockets_}) {
        int32_t entry = EntryOfSlot(*list, slot);
        if (entry != 0) list->Remove(entry);
    }
    StorageItem& item = Item(slot);
    std::string().swap(item.Data);
    item.SckIndex = 0;
    item.TooLarge = false;
    FreeSlots_.Add(slot);
}

std::vector<int32_t> SocketSlots::SlotsOf(int16_t SckIndex) {
    std::vector<int32_t> slots;
    for (LinkedList* list : {&AnsweredSockets_, &PendingSockets_})
        for (list->MoveFirst(); list->CurrIndex() != 0; list->MoveNext())
            if (static_cast<int16_t>(list->Item().Number()) == SckIndex) slots.push_back(SlotNumber(list->ExtraData()));
    return slots;
}

}  // namespace tarn
