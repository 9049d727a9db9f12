#include "util/CStringBuilder.h"

#include <cstring>
#include <string_view>

#include "util/RaisedError.h"
#include "util/StringUtil.h"

namespace tarn {

void CStringBuilder::SetChunkSize(int32_t iChunkSize) {
    if (iChunkSize < 1) {
        throw RaisedError(5, "CStringBuilder.ChunkSize", "Invalid procedure call or argument");
    }
    chunkSize_ = iChunkSize;
}

void CStringBuilder::MakeRoom(size_t extra) {
    const size_t needed = static_cast<size_t>(length_) + extra;
    if (needed <= buffer_.size()) {
        return;
    }
    const size_t chunk = static_cast<size_t>(chunkSize_);
    const size_t chunks = (needed - buffer_.size() + chunk - 1) / chunk;
    buffer_.append(chunks * chunk, ' ');
}

void CStringBuilder::SetTheString(const std::string& sText) {
    if (sText.empty()) {
        buffer_.clear();
        buffer_.shrink_to_fit();
        length_ = 0;
        return;
    }
    length_ = 0;
    MakeRoom(sText.size());
    std::memcpy(buffer_.data(), sText.data(), sText.size());
    length_ = static_cast<int32_t>(sText.size());
}

void CStringBuilder::Append(const std::string& sText) {
    if (sText.empty()) {
        return;
    }
    MakeRoom(sText.size());
    std::memcpy(buffer_.data() + length_, sText.data(), sText.size());
    length_ += static_cast<int32_t>(sText.size());
}

void CStringBuilder::Insert(int32_t iPosition, const std::string& sText) {
    if (iPosition < 0 || iPosition > length_) {
        throw RaisedError(9, "CStringBuilder.Insert", "Subscript out of range");
    }
    if (sText.empty()) {
        return;
    }
    MakeRoom(sText.size());
    char* at = buffer_.data() + iPosition;
    std::memmove(at + sText.size(), at, static_cast<size_t>(length_ - iPosition));
    std::memcpy(at, sText.data(), sText.size());
    length_ += static_cast<int32_t>(sText.size());
}

void CStringBuilder::Remove(int32_t iPosition, int32_t iCount) {
    if (iPosition < 0 || iCount < 0 || static_cast<int64_t>(iPosition) + iCount > length_) {
        throw RaisedError(9, "CStringBuilder.Remove", "Subscript out of range");
    }
    char* at = buffer_.data() + iPosition;
    std::memmove(at, at + iCount, static_cast<size_t>(length_ - iPosition - iCount));
    length_ -= iCount;
}

int32_t CStringBuilder::Find(const std::string& sText, int32_t iStart, int32_t iCompare) const {
    const std::string_view content(buffer_.data(), static_cast<size_t>(length_));
    const size_t from = iStart < 1 ? 0 : static_cast<size_t>(iStart - 1);
    if (sText.empty() || from >= content.size()) {
        return 0;
    }
    const size_t at = iCompare == 1 ? FindNoCase(content, sText, from) : content.find(sText, from);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

void CStringBuilder::HeapMinimize() {
    size_t capacity = buffer_.size();
    const size_t chunk = static_cast<size_t>(chunkSize_);
    while (capacity - static_cast<size_t>(length_) > chunk) {
        capacity -= chunk;
    }
    if (capacity < buffer_.size()) {
        buffer_.resize(capacity);
        buffer_.shrink_to_fit();
    }
}

}  // namespace tarn
