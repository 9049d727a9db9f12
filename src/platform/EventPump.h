#pragma once
#include <cstddef>

#include "platform/Clock.h"

namespace tarn {

class EventLoop;

// Lets pending events run from inside a long piece of work, at most once per
// interval of that work, so the work neither freezes the loop nor pays for an
// event pass per step. Handlers run then may start other work.
class EventPump {
public:
    EventPump(EventLoop& loop, Milliseconds every);

    // The moment the work that starts now first lets events run.
    MonoTime FirstDeadline() const;
    // Runs pending events once `nextEvents` has passed, then moves it on;
    // `done` counts the steps of work so far (the clock is read only every
    // few steps, as reading it costs as much as a short step).
    void LetEventsRun(size_t done, MonoTime& nextEvents);

private:
    EventLoop& loop_;
    Milliseconds every_;
};

}  // namespace tarn
