#pragma once

#include "platform/Timer.h"

namespace tarn {

class EventLoop;
struct MainFields;

// Removes history files once they are older than [General] HistoryKeepDays
// days (0 keeps them all). Only files named as history records are removed
// ("<date-time digits>AM.txt" or "PM.txt", with an optional "-N" before
// ".txt"); Comm.log and anything else in the history folder stay. A file's
// age is its last modification, measured against the loop's clock. It prunes
// when the settings are loaded and then every hour.
class HistoryPruner {
public:
    static constexpr int IntervalMs = 60 * 60 * 1000;

    HistoryPruner(const MainFields& fields, EventLoop& loop);

    // Prunes now and starts the hourly pass afresh, with the loaded settings.
    void SettingsLoaded();
    // Removes the expired history files of HistPath; returns how many.
    int Prune();

private:
    const MainFields& fields_;
    EventLoop& loop_;
    Timer hourly_;
};

}  // namespace tarn
