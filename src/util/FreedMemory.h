#pragma once
#include <cstddef>

namespace tarn {

// Gives the memory of large buffers back to the system once they are freed.
// The allocator keeps freed blocks below its mapping threshold for reuse, so
// a gateway that handled one large request or reply would otherwise keep its
// size for good.
class FreedMemory {
public:
    // Bytes from which a freed buffer is worth giving back.
    static constexpr size_t LargeBytes = size_t{4} << 20;

    // Gives freed memory back when `bytes` (the size of what was just
    // handled and freed) is at least LargeBytes; costs nothing otherwise.
    static void GiveBackAfter(size_t bytes);
};

}  // namespace tarn
