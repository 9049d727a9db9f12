#pragma once
#include <cstdint>

namespace tarn {

// Throttling on demand: the next Count calls are refused, or more than
// PerMinute calls in a minute are; a refused call waits RetryAfterSeconds
// (Count) or to the end of the minute (PerMinute).
class QboThrottle {
public:
    struct Policy {
        int64_t Count = 0;
        int64_t PerMinute = 0;  // 0: no limit
        int64_t RetryAfterSeconds = 1;
    };

    explicit QboThrottle(Policy policy) : policy_(policy) {}

    void RefuseNext(int64_t count) { policy_.Count = count; }
    // 0 when the call at `nowMillis` may run, else the seconds to wait.
    int64_t Admit(int64_t nowMillis);

private:
    Policy policy_;
    int64_t windowStart_ = -1;
    int64_t windowCalls_ = 0;
};

}  // namespace tarn
