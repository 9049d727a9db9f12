#include "util/LinkedList.h"

#include "util/RaisedError.h"

namespace tarn {

namespace {

[[noreturn]] void RaiseInvalid(const char* source) {
    throw RaisedError(5, source, "Invalid procedure call or argument");
}

}  // namespace

LinkedList::LinkedList() { RemoveAll(); }

void LinkedList::RemoveAll() {
    nodes_.assign(1, Node{});
    count_ = first_ = last_ = freeHead_ = current_ = 0;
    pastEnd_ = false;
    growStep_ = kDefaultSize;
    Grow(kDefaultSize);
}

void LinkedList::Grow(int32_t by) {
    const int32_t oldCapacity = Capacity();
    nodes_.resize(nodes_.size() + static_cast<size_t>(by));
    for (int32_t i = oldCapacity + 1; i <= oldCapacity + by; ++i) {
        nodes_[i].previous = -1;
        nodes_[i].next = i < oldCapacity + by ? i + 1 : freeHead_;
    }
    freeHead_ = oldCapacity + 1;
}

void LinkedList::CheckIndex(int32_t index) const {
    if (index < 1 || index > Capacity() || nodes_[index].previous == -1) {
        RaiseInvalid("LinkedList.CheckIndex");
    }
}

int32_t LinkedList::Resolve(int32_t index, const char* source) const {
    const int32_t entry = index == 0 ? current_ : index;
    if (entry < 1 || entry > Capacity() || nodes_[entry].previous == -1) {
        RaiseInvalid(source);
    }
    return entry;
}

int32_t LinkedList::Add(ListValue value, int32_t before, int32_t after) {
    if (before >= 1) {
        Resolve(before, "LinkedList.Add");
    } else if (after >= 1) {
        Resolve(after, "LinkedList.Add");
    }
    if (freeHead_ == 0) {
        if (growStep_ == 0) {
            RaiseInvalid("LinkedList.Add");
        }
        Grow(growStep_);
    }
    const int32_t index = freeHead_;
    Node& node = nodes_[index];
    freeHead_ = node.next;
    node.item = std::move(value);
    if (before < 0 && first_ != 0) {
        before = first_;
    }
    if (before >= 1) {
        node.next = before;
        node.previous = nodes_[before].previous;
        nodes_[before].previous = index;
        if (node.previous == 0) {
            first_ = index;
        } else {
            nodes_[node.previous].next = index;
        }
    } else if (after >= 1) {
        node.previous = after;
        node.next = nodes_[after].next;
        nodes_[after].next = index;
        if (node.next == 0) {
            last_ = index;
        } else {
            nodes_[node.next].previous = index;
        }
    } else {
        node.previous = last_;
        node.next = 0;
        if (last_ != 0) {
            nodes_[last_].next = index;
        } else {
            first_ = index;
        }
        last_ = index;
    }
    ++count_;
    return index;
}

void LinkedList::Remove(int32_t index) {
    const int32_t entry = Resolve(index, "LinkedList.Remove");
    Node& node = nodes_[entry];
    if (node.previous == 0) {
        first_ = node.next;
    } else {
        nodes_[node.previous].next = node.next;
    }
    if (node.next == 0) {
        last_ = node.previous;
    } else {
        nodes_[node.next].previous = node.previous;
    }
    if (current_ == entry) {
        current_ = node.next;
        pastEnd_ = pastEnd_ || node.next == 0;
    }
    node = Node{};
    node.next = freeHead_;
    freeHead_ = entry;
    --count_;
}

void LinkedList::RemoveByKey(const ListValue& value) {
    const int32_t found = Find(value, kEqual, -1);
    if (found != 0) {
        Remove(found);
    }
}

bool LinkedList::Matches(const ListValue& item, const ListValue& value, int32_t comparison) {
    if (value.IsObject()) {
        return item.IsObject() && (comparison == kNotEqual ? !item.SameObject(value) : item.SameObject(value));
    }
    if (item.IsObject()) {
        return false;
    }
    switch (comparison) {
        case kNotEqual: return item.Compare(value) != 0;
        case kLess: return item.Compare(value) < 0;
        case kLessOrEqual: return item.Compare(value) <= 0;
        case kGreater: return item.Compare(value) > 0;
        case kGreaterOrEqual: return item.Compare(value) >= 0;
        case kContains: return item.Text().find(value.Text()) != std::string::npos;
        default: return item.Compare(value) == 0;
    }
}

int32_t LinkedList::Find(const ListValue& value, int32_t comparison, int32_t start, bool backwards) {
    int32_t entry = 0;
    if (start == 0) {
        entry = current_ == 0 ? 0 : Resolve(0, "LinkedList.Find");
    } else if (start >= 1) {
        Resolve(start, "LinkedList.Find");
        entry = backwards ? nodes_[start].previous : nodes_[start].next;
    } else {
        entry = backwards ? last_ : first_;
    }
    while (entry >= 1 && !Matches(nodes_[entry].item, value, comparison)) {
        entry = backwards ? nodes_[entry].previous : nodes_[entry].next;
    }
    if (entry < 1) {
        entry = 0;
    }
    current_ = entry;
    return entry;
}

const ListValue& LinkedList::Item(int32_t index) const {
    return nodes_[Resolve(index == -1 ? first_ : index, "LinkedList.Item")].item;
}

void LinkedList::SetItem(int32_t index, ListValue value) {
    nodes_[Resolve(index, "LinkedList.Item")].item = std::move(value);
}

const ListValue& LinkedList::ExtraData(int32_t index) const {
    return nodes_[Resolve(index, "LinkedList.ExtraData")].extra;
}

void LinkedList::SetExtraData(int32_t index, ListValue value) {
    nodes_[Resolve(index, "LinkedList.ExtraData")].extra = std::move(value);
}

void LinkedList::MoveNext() {
    if (current_ != 0) {
        current_ = nodes_[Resolve(0, "LinkedList.MoveNext")].next;
    }
    pastEnd_ = true;
}

void LinkedList::MovePrevious() {
    if (current_ != 0) {
        current_ = nodes_[Resolve(0, "LinkedList.MovePrevious")].previous;
    }
    pastEnd_ = false;
}

void LinkedList::Move(int32_t index) { current_ = Resolve(index, "LinkedList.Move"); }

void LinkedList::SetSize(int32_t capacity, int32_t growStep) {
    if (capacity < 1 || growStep < 0) {
        RaiseInvalid("LinkedList.SetSize");
    }
    if (capacity > Capacity()) {
        Grow(capacity - Capacity());
    }
    growStep_ = growStep;
}

}  // namespace tarn
