#pragma once
#include <string>
#include <vector>

namespace tarn {

class FrontEnd;
class RequestProcessorFactory;

// The program's start: the single-instance guard, then either the gateway
// itself (the main window, run on the event loop until it unloads) or, for a
// second start, a request to the running instance: show its window, or run a
// menu command (-menu NAME) and print what that command showed.
// `arguments` exclude the program name; `backends` are the back ends the
// program registered. Returns the exit status.
int Main(const std::vector<std::string>& arguments, FrontEnd& frontEnd, const RequestProcessorFactory& backends);

}  // namespace tarn
