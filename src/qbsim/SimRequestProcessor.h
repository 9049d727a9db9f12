#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "qblink/RequestProcessor.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/QbxmlEngine.h"
#include "qbsim/SimulatorSettings.h"

namespace tarn {

// The built-in QuickBooks: a request processor over a company file of ours,
// with the SDK's behaviour between the six operations and its error numbers.
//
// "QuickBooks running" is part of its state: the company file it has open,
// and whether a session opened it (it closes again with the connection) or
// StartQuickBooks did (it stays open). The
// [Simulator] settings are read from `settingsFile` whenever a connection
// opens. Slow operations (BeginSessionDelay, RequestDelay) keep the event
// loop running while they wait, as a call waiting on QuickBooks does.
class SimRequestProcessor : public RequestProcessor {
public:
    SimRequestProcessor(EventLoop& loop, std::string settingsFile);
    ~SimRequestProcessor() override;
    SimRequestProcessor(const SimRequestProcessor&) = delete;
    SimRequestProcessor& operator=(const SimRequestProcessor&) = delete;

    void OpenConnection(const std::string& sAppID, const std::string& sAppName) override;
    std::string BeginSession(const std::string& sCompanyFileName, int32_t iMode) override;
    std::string ProcessRequest(const std::string& sTicket, const std::string& sRequest) override;
    // Told by the message set's kept answer (QbxmlEngine).
    MessageSetOutcome CheckMessageSet(const std::string& sTicket, const std::string& sMessageSetId,
                                      const std::string& sQbxmlVersion) override;
    MessageSetOutcome OutcomeOf(const std::string& sTicket, const std::string& sRequest) override;
    std::string GetCurrentCompanyFileName(const std::string& sTicket) override;
    void EndSession(const std::string& sTicket) override;
    void CloseConnection() override;

    // Tools > Start Quickbooks: QuickBooks runs with `path` open and keeps it
    // open across connections. Refused (ProcessorError) like a session's
    // file, or with 0x8004040A while a session uses another file.
    bool StartQuickBooks(const std::string& path) override;
    // The company file QuickBooks has open, "" when it is not running.
    std::string OpenCompanyFile() const;
    bool IsConnected() const { return connected_; }
    bool HasSession() const { return !ticket_.empty(); }

private:
    // Raises the failure the settings ask for on `operation`, if any.
    void InjectedFailure(const char* operation);
    void RequireConnection() const;
    void RequireNoSession() const;
    void RequireSession(const std::string& ticket) const;
    void Wait(int32_t milliseconds);
    // Uses the open file or opens `path`; refuses with the SDK's numbers.
    void UseFile(const std::string& path);
    void DropSession();

    EventLoop& loop_;
    std::string settingsFile_;
    SimulatorSettings settings_;
    bool connected_ = false;
    std::string ticket_;
    std::unique_ptr<CompanyFile> file_;
    bool openedBySession_ = false;
    std::unique_ptr<QbxmlEngine> engine_;
    std::string onceFailureRaised_;
};

}  // namespace tarn
