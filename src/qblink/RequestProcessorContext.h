#pragma once
#include <functional>
#include <string>

namespace tarn {

class EventLoop;

// What a back end is made with: the loop it lets run while it waits (and may
// watch descriptors and run timers on), the settings file it may read a
// section of its own from, the status list it may report to, and the
// link state -status shows.
struct RequestProcessorContext {
    EventLoop* Loop = nullptr;
    std::string SettingsFile;
    // A line in the status list (and the communication log); may be empty.
    std::function<void(const std::string& sText)> AddStatus;
    // What the back end's link to QuickBooks needs now, for -status (empty:
    // nothing to say); may be empty.
    std::function<void(const std::string& sState)> SetLinkState = {};
};

}  // namespace tarn
