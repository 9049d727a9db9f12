#pragma once
#include <deque>
#include <functional>
#include <string>

#include "platform/Clock.h"
#include "ui/Observers.h"

namespace tarn {

// The status list lstStatus as data: the latest lines, newest at index 0,
// never more than MaxLines, and the selected line (ListIndex, -1 for none),
// which follows its line as newer lines push it down. The listener (the
// printing front end) and then every LineAdded observer (a window showing the
// list, a test) hear each line as it is added, after the list holds it.
class StatusList {
public:
    static constexpr size_t MaxLines = 100;
    using Listener = std::function<void(DateTime when, const std::string& text)>;

    void SetListener(Listener listener) { listener_ = std::move(listener); }
    Observers<DateTime, const std::string&> LineAdded;

    void AddItem(DateTime when, const std::string& text);
    const std::deque<std::string>& Items() const { return items_; }
    size_t ListCount() const { return items_.size(); }
    const std::string& List(size_t index) const { return items_.at(index); }

    int ListIndex() const { return listIndex_; }
    // Selects a line; anything outside the list selects none.
    void SetListIndex(int index);
    // The selected line, or "" when none is selected.
    std::string SelectedText() const;

private:
    std::deque<std::string> items_;
    int listIndex_ = -1;
    Listener listener_;
};

}  // namespace tarn
