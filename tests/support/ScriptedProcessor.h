#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qblink/RequestProcessor.h"
#include "qblink/RequestProcessorFactory.h"

namespace tarn {

// A request processor whose every call does what the test scripted: each of
// the six calls can fail once or always with any error number, source and
// description; every call is recorded with its arguments; answers come from a
// queue (then DefaultResponse). OnCall runs at the start of every call, before
// the scripted outcome, so a test can let the event loop run inside a call as
// a slow QuickBooks would.
//
//   auto qb = std::make_shared<ScriptedProcessor>();
//   qb->FailOnce(ScriptedProcessor::Call::BeginSession, 0x8004040A);
//   RequestProcessorFactory factory = ScriptedProcessor::FactoryFor(qb);
//   qbxml session(factory);
class ScriptedProcessor : public RequestProcessor {
public:
    enum class Call {
        OpenConnection,
        BeginSession,
        ProcessRequest,
        GetCurrentCompanyFileName,
        EndSession,
        CloseConnection,
        OutcomeOf,
    };

    static constexpr const char* DefaultSource = "ScriptedProcessor";

    struct Record {
        Call call;
        std::vector<std::string> arguments;
    };

    // A factory that hands out `processor` under `name`.
    static RequestProcessorFactory FactoryFor(std::shared_ptr<RequestProcessor> processor,
                                              const std::string& name = RequestProcessorFactory::DefaultBackend) {
        RequestProcessorFactory factory;
        factory.Register(name, [processor] { return processor; });
        return factory;
    }

    void FailOnce(Call call, uint32_t number, std::string source = DefaultSource,
                  std::string description = "Scripted failure") {
        failures_[call].push_back({ProcessorError(number, std::move(source), std::move(description)), false});
    }
    void FailAlways(Call call, uint32_t number, std::string source = DefaultSource,
                    std::string description = "Scripted failure") {
        failures_[call].push_back({ProcessorError(number, std::move(source), std::move(description)), true});
    }
    // Drops every failure scripted for `call`.
    void Succeed(Call call) { failures_.erase(call); }

    // Answers of ProcessRequest, in order; then DefaultResponse.
    void Answer(std::string response) { responses_.push_back(std::move(response)); }

    std::string Ticket = "{ticket-1}";
    std::string CompanyFile = "/srv/quickbooks/Company.qbw";
    std::string DefaultResponse = "<?xml version=\"1.0\" ?>\r\n<QBXML>\r\n</QBXML>\r\n";
    std::function<void(Call)> OnCall;
    // What OutcomeOf tells.
    MessageSetOutcome Outcome;

    const std::vector<Record>& Calls() const { return calls_; }
    std::vector<Call> CallSequence() const {
        std::vector<Call> sequence;
        for (const Record& record : calls_) {
            sequence.push_back(record.call);
        }
        return sequence;
    }
    int Count(Call call) const {
        return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                              [call](const Record& record) { return record.call == call; }));
    }
    void ClearCalls() { calls_.clear(); }

    void OpenConnection(const std::string& sAppID, const std::string& sAppName) override {
        Enter(Call::OpenConnection, {sAppID, sAppName});
    }
    std::string BeginSession(const std::string& sCompanyFileName, int32_t iMode) override {
        Enter(Call::BeginSession, {sCompanyFileName, std::to_string(iMode)});
        return Ticket;
    }
    std::string ProcessRequest(const std::string& sTicket, const std::string& sRequest) override {
        Enter(Call::ProcessRequest, {sTicket, sRequest});
        if (responses_.empty()) {
            return DefaultResponse;
        }
        std::string response = std::move(responses_.front());
        responses_.pop_front();
        return response;
    }
    std::string GetCurrentCompanyFileName(const std::string& sTicket) override {
        Enter(Call::GetCurrentCompanyFileName, {sTicket});
        return CompanyFile;
    }
    void EndSession(const std::string& sTicket) override { Enter(Call::EndSession, {sTicket}); }
    void CloseConnection() override { Enter(Call::CloseConnection, {}); }
    MessageSetOutcome OutcomeOf(const std::string& sTicket, const std::string& sRequest) override {
        Enter(Call::OutcomeOf, {sTicket, sRequest});
        return Outcome;
    }

private:
    struct Failure {
        ProcessorError error;
        bool always;
    };

    void Enter(Call call, std::vector<std::string> arguments) {
        calls_.push_back({call, std::move(arguments)});
        if (OnCall) {
            OnCall(call);
        }
        auto found = failures_.find(call);
        if (found == failures_.end() || found->second.empty()) {
            return;
        }
        Failure failure = found->second.front();
        if (!failure.always) {
            found->second.pop_front();
        }
        throw failure.error;
    }

    std::vector<Record> calls_;
    std::map<Call, std::deque<Failure>> failures_;
    std::deque<std::string> responses_;
};

}  // namespace tarn
