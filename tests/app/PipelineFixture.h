#pragma once
#include <gtest/gtest.h>

#include <string>

#include "qblink/qbxml.h"
#include "support/RequestPipeline.h"

namespace tarn::test {

// RequestPipeline as a test fixture: the session's
// status lines go to the status log, and the counters tell how often the
// gateway was told to end and the QuickBooks connection to close.
class PipelineFixture : public ::testing::Test, public qbxmlEvents, public RequestPipeline {
protected:
    PipelineFixture() : RequestPipeline([this] { ++exitCalls; }, [this] { CloseConnection(); }) {
        session.SetEvents(this);
    }

    void UpdateStatus(const std::string& text) override { status.AddStatus(text); }

    // The File > Close Quickbooks Connection handler as the menu does it.
    void CloseConnection() {
        ++closeCalls;
        session.EndSessionAndCloseConnection();
        fields.DisconnectAt = clock.Now();
        fields.AutoDisconnect = true;
    }

    struct Dispatched {
        float result;
        std::string handled;
        std::string response;
    };
    Dispatched Dispatch(std::string request, std::string response = "caller's text") {
        const float result = dispatcher.ProcessRequest(request, response);
        return {result, request, response};
    }
    // The text the scripted QuickBooks received in its last ProcessRequest.
    std::string LastSent() const {
        for (auto call = qb->Calls().rbegin(); call != qb->Calls().rend(); ++call) {
            if (call->call == ScriptedProcessor::Call::ProcessRequest) return call->arguments[1];
        }
        return "<nothing sent>";
    }
    bool StatusShows(const std::string& line) const {
        for (const std::string& item : status.lstStatus().Items()) {
            if (item == line) return true;
        }
        return false;
    }

    int exitCalls = 0;
    int closeCalls = 0;
};

}  // namespace tarn::test
