#include "util/FreedMemory.h"

#include <malloc.h>

namespace tarn {

void FreedMemory::GiveBackAfter(size_t bytes) {
    if (bytes >= LargeBytes) malloc_trim(0);
}

}  // namespace tarn
