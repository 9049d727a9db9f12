#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// Builds a long text from many pieces. The buffer is larger than the content
// and grows by whole chunks (8,192 characters by default), so appending
// copies only the piece, and the whole content only when the buffer grows.
// Text is bytes: one character is one byte.
class CStringBuilder {
public:
    static constexpr int32_t kDefaultChunkSize = 8192;

    int32_t Length() const { return length_; }
    int32_t Capacity() const { return static_cast<int32_t>(buffer_.size()); }
    int32_t ChunkSize() const { return chunkSize_; }
    // Error 5 for a chunk size below 1.
    void SetChunkSize(int32_t iChunkSize);

    std::string ToString() const { return buffer_.substr(0, static_cast<size_t>(length_)); }
    // Replaces the content; an empty text also frees the buffer.
    void SetTheString(const std::string& sText);
    void Append(const std::string& sText);
    // Inserts before the 0-based position (Length() appends); error 9 outside 0..Length().
    void Insert(int32_t iPosition, const std::string& sText);
    // Removes iCount characters at the 0-based position; error 9 unless the
    // range lies within the content.
    void Remove(int32_t iPosition, int32_t iCount);
    // 1-based position of the first occurrence at or after character iStart
    // (below 1: from the start), 0 when none. iCompare 1 ignores case.
    int32_t Find(const std::string& sText, int32_t iStart = 1, int32_t iCompare = 0) const;
    // Shortens the buffer by whole chunks until at most one chunk is free.
    void HeapMinimize();

private:
    void MakeRoom(size_t extra);

    std::string buffer_;
    int32_t chunkSize_ = kDefaultChunkSize;
    int32_t length_ = 0;
};

}  // namespace tarn
