#include "app/StatusList.h"

namespace tarn {

void StatusList::AddItem(DateTime when, const std::string& text) {
    items_.push_front(text);
    if (listIndex_ >= 0) ++listIndex_;
    if (items_.size() > MaxLines) {
        items_.pop_back();
        if (listIndex_ >= static_cast<int>(MaxLines)) listIndex_ = -1;
    }
    if (listener_) listener_(when, text);
    LineAdded.Notify(when, text);
}

void StatusList::SetListIndex(int index) {
    listIndex_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
}

std::string StatusList::SelectedText() const { return listIndex_ < 0 ? std::string() : items_[listIndex_]; }

}  // namespace tarn
