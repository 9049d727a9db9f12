#include "platform/Clock.h"

namespace tarn {

SystemClock& SystemClock::Instance() {
    static SystemClock clock;
    return clock;
}

void ManualClock::AdvanceTo(MonoTime until) {
    if (until > mono_) Advance(until - mono_);
}

void ManualClock::Advance(std::chrono::nanoseconds by) {
    if (by.count() <= 0) return;
    mono_ += by;
    wall_ += std::chrono::duration_cast<DateTime::duration>(by);
}

}  // namespace tarn
