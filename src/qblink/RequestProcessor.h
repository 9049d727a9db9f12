#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "qblink/MessageSetOutcome.h"

namespace tarn {

// A failure of a request-processor call: the HRESULT-style number (QuickBooks'
// own errors lie between 0x80040400 and 0x8004042F), the source that raised
// it, and its description.
class ProcessorError : public std::runtime_error {
public:
    ProcessorError(uint32_t number, std::string source, std::string description)
        : std::runtime_error(description), Number(number), Source(std::move(source)),
          Description(std::move(description)) {}

    uint32_t Number;
    std::string Source;
    std::string Description;
};

// The back end that answers qbXML: the six operations of the QuickBooks
// request processor. Every failure is thrown as ProcessorError. A call that
// takes long (BeginSession starting QuickBooks) lets the event loop run while
// it waits, as a COM call waiting on another program does.
class RequestProcessor {
public:
    virtual ~RequestProcessor() = default;

    virtual void OpenConnection(const std::string& sAppID, const std::string& sAppName) = 0;
    // iMode: 0 single-user, 1 multi-user, 2 whatever QuickBooks can. An empty
    // file name means the company file QuickBooks has open. Returns the ticket.
    virtual std::string BeginSession(const std::string& sCompanyFileName, int32_t iMode) = 0;
    virtual std::string ProcessRequest(const std::string& sTicket, const std::string& sRequest) = 0;
    virtual std::string GetCurrentCompanyFileName(const std::string& sTicket) = 0;
    virtual void EndSession(const std::string& sTicket) = 0;
    virtual void CloseConnection() = 0;

    // Tools > Start Quickbooks: starts QuickBooks with the company file open
    // and keeps it open across connections. False when this back end cannot
    // start QuickBooks (the gateway then opens the file through the shell);
    // a refusal is thrown as ProcessorError.
    virtual bool StartQuickBooks(const std::string&) { return false; }

    // The gateway is stopping: a call that waits for QuickBooks to become
    // reachable fails at once, and no new wait begins.
    virtual void BeginShutdown() {}

    // Asks QuickBooks what became of the message set `sMessageSetId` (a
    // request sent with that newMessageSetID whose answer was lost), in a
    // qbXML `sQbxmlVersion` message; runs nothing. A back end that cannot
    // ask says Unknown.
    virtual MessageSetOutcome CheckMessageSet(const std::string& /*sTicket*/, const std::string& /*sMessageSetId*/,
                                              const std::string& /*sQbxmlVersion*/) {
        return {};
    }

    // What became of `sRequest` (the text as it was, or would have been,
    // given to ProcessRequest) when the gateway stopped abruptly with it in
    // hand; runs nothing. Done (with QuickBooks' answer when it can give
    // it), NotDone (sending it now runs it once: it was not done, or it is
    // refused before anything runs), or Unknown. A back end that keeps
    // answers by message set tells by the request's newMessageSetID (as
    // CheckMessageSet); the default cannot tell.
    virtual MessageSetOutcome OutcomeOf(const std::string& /*sTicket*/, const std::string& /*sRequest*/) { return {}; }
};

}  // namespace tarn
