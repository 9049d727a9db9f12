#pragma once
#include <cstdint>
#include <vector>

#include "util/ListValue.h"

namespace tarn {

// A doubly linked list kept in one growable table of nodes, so every entry
// keeps its index from Add until it is removed; freed indexes are reused,
// the most recent first. Each entry holds an Item (also its key) and an
// ExtraData. The table starts with 100 nodes and grows by the grow step
// (100). A cursor walks the list.
//
// Index arguments: 0 means the current entry. An index below 1, beyond the
// table or naming a free node raises error 5 before anything changes.
class LinkedList {
public:
    static constexpr int32_t kDefaultSize = 100;

    // Find comparison codes: an entry matches when its Item ...
    enum Comparison : int32_t {
        kEqual = 0,           // equals the value (also any code not below)
        kNotEqual = 1,        // differs from it (for objects: is another object)
        kLess = 2,
        kLessOrEqual = 3,
        kGreater = 4,
        kGreaterOrEqual = 5,
        kContains = 6,        // holds it as text, exact case
    };

    LinkedList();

    // Adds an entry: in front of `before` (>= 1; negative: in front of the
    // first), else behind `after` (>= 1), else at the end. Returns its index;
    // the cursor stays. Error 5 when the table is full and the grow step is 0.
    int32_t Add(ListValue value, int32_t before = 0, int32_t after = 0);
    // Removes the entry; if it was current, the cursor moves to the next entry.
    void Remove(int32_t index = 0);
    void RemoveByKey(const ListValue& value);
    void RemoveAll();
    // The index of the first entry matching `value` (0 if none), which also
    // becomes current. start: 0 the current entry, >= 1 the entry after it
    // (before it backwards), negative the first (last) entry.
    int32_t Find(const ListValue& value, int32_t comparison = kEqual, int32_t start = -1, bool backwards = false);

    // Index -1 also names the first entry.
    const ListValue& Item(int32_t index = 0) const;
    void SetItem(int32_t index, ListValue value);
    const ListValue& ExtraData(int32_t index = 0) const;
    void SetExtraData(int32_t index, ListValue value);

    int32_t Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    int32_t Capacity() const { return static_cast<int32_t>(nodes_.size()) - 1; }
    int32_t CurrIndex() const { return current_; }
    void SetCurrIndex(int32_t index) { current_ = index; }
    void MoveFirst() { current_ = first_; }
    void MoveLast() { current_ = last_; }
    // From off the list these stay off; from an index set by SetCurrIndex
    // that names no entry they raise error 5.
    void MoveNext();
    void MovePrevious();
    void Move(int32_t index);
    bool BOL() const { return count_ == 0 || (current_ == 0 && !pastEnd_); }
    bool EOL() const { return count_ == 0 || (current_ == 0 && pastEnd_); }
    // Grows the table to `capacity` nodes (never shrinks) and sets the grow
    // step; error 5 for a capacity below 1 or a negative step.
    void SetSize(int32_t capacity, int32_t growStep);
    void CheckIndex(int32_t index) const;

private:
    struct Node {
        ListValue item;
        ListValue extra;
        int32_t previous = -1;  // -1: free
        int32_t next = 0;       // for a free node: the next free one
    };

    void Grow(int32_t by);
    // The entry an index argument names (0: the current one), checked.
    int32_t Resolve(int32_t index, const char* source) const;
    static bool Matches(const ListValue& item, const ListValue& value, int32_t comparison);

    std::vector<Node> nodes_;
    int32_t count_ = 0;
    int32_t first_ = 0;
    int32_t last_ = 0;
    int32_t freeHead_ = 0;
    int32_t growStep_ = kDefaultSize;
    int32_t current_ = 0;
    bool pastEnd_ = false;
};

}  // namespace tarn
