#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "qblink/RequestProcessor.h"
#include "qblink/RequestProcessorFactory.h"
#include "qblink/qbxmlEvents.h"

namespace tarn {

class XmlRequestValidator;
struct Request;

// The QuickBooks session object: the gateway's only path to QuickBooks. It
// opens a connection, begins a session on a company file, sends qbXML through
// it and closes both again. Every step and failure is reported as a status
// text through qbxmlEvents; no back-end failure escapes the class.
//
// A back-end failure is handed to callers as an offset number: the error
// number minus 0x80040000, modulo 2^32, read as signed (0x80040400 -> 1024).
class qbxml {
public:
    // What the gateway identifies itself with.
    static constexpr const char* AppID = "tarn";
    static constexpr const char* AppName = "Tarn";

    // Results of the open operations.
    static constexpr int32_t ResultOk = 0;
    static constexpr int32_t ResultNoProcessor = 3;      // back end cannot be created
    static constexpr int32_t ResultOpenFailed = 4;       // open or session failed otherwise
    static constexpr int32_t ResultFileUnusable = 1034;  // 0x80040406 or 0x8004040A
    static constexpr int32_t ResultNoAccess = 1050;      // 0x80040418

    // The offset number of a back-end error number.
    static int32_t OffsetNumber(uint32_t errorNumber);

    explicit qbxml(const RequestProcessorFactory& factory);
    // Calls CloseConnection only; an open session is not ended first. The
    // observer hears nothing of it (close explicitly first to report it).
    ~qbxml();
    qbxml(const qbxml&) = delete;
    qbxml& operator=(const qbxml&) = delete;

    // The observer of the three events; nullptr (the default) hears nothing.
    void SetEvents(qbxmlEvents* events) { events_ = events; }
    // The back end asked of the factory on the first open ([Quickbooks]
    // Backend), and what it is made with. Once created, the back end is kept
    // for the object's life.
    void SetBackend(std::string name, RequestProcessorContext context = {}) {
        backend_ = std::move(name);
        backendContext_ = std::move(context);
    }
    const std::string& Backend() const { return backend_; }
    // Makes the back end now rather than at the first open, so that one
    // serving callers of its own (the Web Connector's endpoint) is up from
    // the start. False when it cannot be made (it is asked again at the open).
    bool PrepareBackend() { return EnsureProcessor(); }
    // Whether the program offers a back end of the name set.
    bool KnowsBackend() const { return factory_.Knows(backend_); }
    // The folder that holds the schema file qbxmlops30.xsd for XMLValidate
    // (the program's folder unless set); without the file, requests are
    // checked against the built-in schema.
    void SetApplicationFolder(std::string folder);

    // iErrorNo is set to 0, or to the offset number of the back end's failure.
    int32_t OpenConnection(const std::string& sAppID, const std::string& sAppName, int32_t& iErrorNo);
    // iFileMode: 1 single-user, 2 multi-user, anything else whatever QuickBooks can.
    int32_t BeginSession(const std::string& sCompanyFileName, int32_t iFileMode, int32_t& iErrorNo);
    int32_t OpenConnectionAndBeginSession(const std::string& sAppID, const std::string& sAppName,
                                          const std::string& sCompanyFileName, int32_t iFileMode,
                                          int32_t& iErrorNo);
    // Do nothing while a back-end call is in progress (see IsBusy).
    void EndSession();
    void CloseConnection();
    void EndSessionAndCloseConnection();

    // Sends one request; returns 0, or the offset number of the failure, in
    // which case sOutXML is left as it was.
    int32_t ProcessRequest(const std::string& sInXML, std::string& sOutXML);

    // What became of a request the gateway had in hand when it stopped
    // abruptly (RequestProcessor::OutcomeOf); Unknown when the back end
    // fails to tell.
    MessageSetOutcome OutcomeOf(const std::string& sInXML);

    bool IsConnected() const { return connectionOpen_; }
    // Tells the back end that the gateway is stopping (RequestProcessor::BeginShutdown).
    void BeginShutdown() {
        if (requestProcessor_) requestProcessor_->BeginShutdown();
    }
    // A session has begun (and not ended): only then can QuickBooks name its file.
    bool HasSession() const { return sessionBegun_; }
    // The back end, made now if no open has made it yet; nullptr when none
    // can be made. Tools > Start Quickbooks reaches the stand-in through it.
    RequestProcessor* BackEnd() { return EnsureProcessor() ? requestProcessor_.get() : nullptr; }
    // The company file of the session as QuickBooks reports it, or a text
    // beginning "Connection to Quickbooks Failed." when it cannot tell.
    std::string CompanyFileName();

    // A sentence for an error number, offset or not.
    std::string ErrorDescription(int32_t iErrorNo) const;
    // Checks a request against the qbXML schema; true and "" when valid, else
    // false and a report of the first error (or an "Unable To validate: " text).
    bool XMLValidate(std::string sInXML, std::string& sResults);

    // The last failed ProcessRequest: the error number as the back end gave
    // it, and "(" + source + ") " + description. Cleared by every
    // OpenConnectionAndBeginSession and ProcessRequest.
    int32_t LastErrorNumber() const { return lastErrorNumber_; }
    const std::string& LastErrorText() const { return lastErrorText_; }

    // True while a back-end call is in progress. The back end may let the
    // event loop run while it waits, so handlers can run nested inside it.
    bool IsBusy() const { return busy_ > 0; }

    // The request the dispatcher has in hand while it works on it (its
    // origin and reply sink); nullptr when none (a menu's own session work).
    Request* RequestInHand() const { return requestInHand_; }
    void SetRequestInHand(Request* request) { requestInHand_ = request; }

private:
    // Asks the factory for the back end unless it exists; false if none.
    bool EnsureProcessor();
    // The back end; throws "not connected" when none was ever created.
    RequestProcessor& Processor();
    void Status(const std::string& text);
    // Reports a failed call of `operation`; returns its offset number.
    int32_t StatusOfFailure(const ProcessorError& error, const char* operation);

    const RequestProcessorFactory& factory_;
    std::string backend_ = RequestProcessorFactory::DefaultBackend;
    RequestProcessorContext backendContext_;
    qbxmlEvents* events_ = nullptr;
    std::unique_ptr<XmlRequestValidator> validator_;

    std::shared_ptr<RequestProcessor> requestProcessor_;
    bool processorCreated_ = false;
    bool connectionOpen_ = false;
    bool sessionBegun_ = false;
    std::string ticket_;
    int32_t lastErrorNumber_ = 0;
    std::string lastErrorText_;
    int busy_ = 0;
    Request* requestInHand_ = nullptr;
};

}  // namespace tarn
