#include "qbosim/QboThrottle.h"

#include <algorithm>

namespace tarn {

int64_t QboThrottle::Admit(int64_t nowMillis) {
    if (policy_.Count > 0) {
        --policy_.Count;
        return std::max<int64_t>(1, policy_.RetryAfterSeconds);
    }
    if (policy_.PerMinute <= 0) return 0;
    if (windowStart_ < 0 || nowMillis - windowStart_ >= 60000) {
        windowStart_ = nowMillis;
        windowCalls_ = 0;
    }
    if (windowCalls_ < policy_.PerMinute) {
        ++windowCalls_;
        return 0;
    }
    return std::max<int64_t>(1, (windowStart_ + 60000 - nowMillis + 999) / 1000);
}

}  // namespace tarn
