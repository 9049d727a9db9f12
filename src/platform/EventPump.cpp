#include "platform/EventPump.h"

#include "platform/EventLoop.h"

namespace tarn {

EventPump::EventPump(EventLoop& loop, Milliseconds every) : loop_(loop), every_(every) {}

MonoTime EventPump::FirstDeadline() const { return loop_.GetClock().Monotonic() + every_; }

void EventPump::LetEventsRun(size_t done, MonoTime& nextEvents) {
    constexpr size_t kStepsPerLook = 16;
    Clock& clock = loop_.GetClock();
    if (done % kStepsPerLook != 0 || clock.Monotonic() < nextEvents) return;
    loop_.ProcessPendingEvents();
    nextEvents = clock.Monotonic() + every_;
}

}  // namespace tarn
