#pragma once
#include <string>

#include "platform/EventLoop.h"
#include "qbsim/SimRequestProcessor.h"

namespace tarn::bench {

// The qbXML stand-in back end called directly: a session on `company`.
struct StandInSession {
    explicit StandInSession(const std::string& company) {
        processor.OpenConnection("bench", "bench");
        ticket = processor.BeginSession(company, 2);
    }

    EventLoop loop;
    SimRequestProcessor processor{loop, ""};
    std::string ticket;
};

}  // namespace tarn::bench
