#include "app/FrontEnd.h"

#include <iostream>

#include "platform/DateTimeText.h"
#include "platform/EventLoop.h"
#include "ui/HeadlessPorts.h"

namespace tarn {

FrontEnd FrontEnd::Headless() {
    FrontEnd headless(
        std::cout, std::cerr,
        [](const PresetAnswers& answers) { return std::make_unique<HeadlessPorts>(std::cerr, std::cout, answers); },
        [](DateTime when, const std::string& sText) {
            std::cout << DateTimeText(when) << '\t' << sText << '\n' << std::flush;
        });
    headless.EndOnTransportFailure = true;
    return headless;
}

void FrontEnd::RunLoopUntil(EventLoop& loop, const std::function<bool()>& finished) {
    while (!finished()) loop.Run();
}

}  // namespace tarn
