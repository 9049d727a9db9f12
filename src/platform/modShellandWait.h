#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

class EventLoop;

// Starts a program and waits until it ends or the wait limit has passed,
// letting the loop serve every other event meanwhile. The program's exit is
// polled from a loop timer, so the wait costs no processor time.
//
// `argv` is the program and its arguments, passed as they are (no shell).
// `iWaitLimit` in seconds: 0 waits for the program's end, a negative limit
// returns after the first look. The limit is measured on the time of day in
// whole seconds: a deadline past midnight is reached once midnight has passed
// and the time of day is later than the deadline of the next day.
//
// True when the wait is over (ended, limit passed, or the exit can no longer
// be read); false when the program could not be started or the loop was told
// to quit while waiting. A program still running when the wait ends is
// reaped from the loop once it ends.
bool ShellAndWait(EventLoop& loop, const std::vector<std::string>& argv, int32_t iWaitLimit);

}  // namespace tarn
