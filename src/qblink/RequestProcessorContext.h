#pragma once
#include <string>

namespace tarn {

class EventLoop;

// What a back end is made with: the loop it lets run while it waits, and the
// settings file it may read a section of its own from.
struct RequestProcessorContext {
    EventLoop* Loop = nullptr;
    std::string SettingsFile;
};

}  // namespace tarn
