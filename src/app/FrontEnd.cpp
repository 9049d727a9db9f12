#include "app/FrontEnd.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/DateTimeText.h"
#include "platform/EventLoop.h"
#include "ui/HeadlessPorts.h"

namespace tarn {

FrontEnd FrontEnd::Headless() {
    FrontEnd headless(
        std::cout, std::cerr,
        [](const PresetAnswers& answers) { return std::make_unique<HeadlessPorts>(std::cerr, std::cout, answers); },
        [](DateTime when, const std::string& sText) { std::cout << DateTimeText(when) << '\t' << sText << '\n'; });
    headless.FlushStatus = [] { std::cout.flush(); };
    headless.EndOnTransportFailure = true;
    return headless;
}

FrontEnd::StatusShown FrontEnd::StatusShownOnLoop(EventLoop& loop, const FrontEnd& frontEnd) {
    if (!frontEnd.FlushStatus) return frontEnd.ShowStatus;
    struct Flushing {
        bool posted = false;
        std::optional<MonoTime> last;
    };
    auto state = std::make_shared<Flushing>();
    return [&loop, state, show = frontEnd.ShowStatus, flush = frontEnd.FlushStatus](DateTime when,
                                                                                   const std::string& sText) {
        show(when, sText);
        const MonoTime now = loop.GetClock().Monotonic();
        if (!state->last || now - *state->last >= std::chrono::seconds(1)) {
            state->last = now;
            flush();
            return;
        }
        if (state->posted) return;
        state->posted = true;
        loop.Post([&loop, state, flush] {
            state->posted = false;
            state->last = loop.GetClock().Monotonic();
            flush();
        });
    };
}

void FrontEnd::RunLoopUntil(EventLoop& loop, const std::function<bool()>& finished) {
    while (!finished()) loop.Run();
}

}  // namespace tarn
