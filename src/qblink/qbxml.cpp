#include "qblink/qbxml.h"

#include "qblink/ErrorTexts.h"
#include "qblink/XmlRequestValidator.h"
#include "util/AppPath.h"

namespace tarn {

namespace {

// What QuickBooks itself answers when asked for a session before a
// connection: used when no back end exists to ask.
ProcessorError NotConnected() {
    return ProcessorError(0x8004040F, "qbxml", "The OpenConnection method has not been called.");
}

// Counts a back-end call in progress for IsBusy.
class BusyScope {
public:
    explicit BusyScope(int& busy) : busy_(busy) { ++busy_; }
    ~BusyScope() { --busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& busy_;
};

// The back end's own failures arrive as ProcessorError; anything else it
// throws is carried on as an unexpected failure so that nothing escapes.
template <typename Call>
auto Guarded(int& busy, Call call) -> decltype(call()) {
    BusyScope scope(busy);
    try {
        return call();
    } catch (const ProcessorError&) {
        throw;
    } catch (const std::exception& error) {
        throw ProcessorError(0x8000FFFF, "RequestProcessor", error.what());
    }
}

}  // namespace

int32_t qbxml::OffsetNumber(uint32_t errorNumber) {
    return static_cast<int32_t>(errorNumber - 0x80040000u);
}

qbxml::qbxml(const RequestProcessorFactory& factory) : factory_(factory) {}

qbxml::~qbxml() {
    // The observer is usually the owner, being taken down itself: it is not
    // called any more.
    events_ = nullptr;
    CloseConnection();
}

void qbxml::SetApplicationFolder(std::string folder) {
    validator_ = std::make_unique<XmlRequestValidator>(std::move(folder), XmlRequestValidator::Fallback::BuiltIn);
}

bool qbxml::EnsureProcessor() {
    if (!processorCreated_) {
        requestProcessor_ = factory_.Create(backend_, backendContext_);
        processorCreated_ = requestProcessor_ != nullptr;
    }
    return processorCreated_;
}

RequestProcessor& qbxml::Processor() {
    if (!requestProcessor_) {
        throw NotConnected();
    }
    return *requestProcessor_;
}

void qbxml::Status(const std::string& text) {
    if (events_) {
        events_->UpdateStatus(text);
    }
}

int32_t qbxml::StatusOfFailure(const ProcessorError& error, const char* operation) {
    const int32_t offset = OffsetNumber(error.Number);
    Status(std::to_string(offset) + " (" + operation + ":" + error.Source + ") " + error.Description);
    return offset;
}

int32_t qbxml::OpenConnection(const std::string& sAppID, const std::string& sAppName, int32_t& iErrorNo) {
    iErrorNo = 0;
    const bool created = EnsureProcessor();
    Status("Openning Connection");
    if (!created) {
        Status("Quickbooks SDK missing.  Invalid Install.");
        return ResultNoProcessor;
    }
    try {
        Guarded(busy_, [&] { Processor().OpenConnection(sAppID, sAppName); });
    } catch (const ProcessorError& error) {
        iErrorNo = StatusOfFailure(error, "OpenConnection");
        return ResultOpenFailed;
    }
    Status("Connection Open");
    connectionOpen_ = true;
    if (events_) events_->ConnectionChanged(true);
    return ResultOk;
}

int32_t qbxml::BeginSession(const std::string& sCompanyFileName, int32_t iFileMode, int32_t& iErrorNo) {
    iErrorNo = 0;
    Status("Loading Company file");
    if (events_) {
        events_->Loading();
    }
    const int32_t mode = iFileMode == 1 ? 0 : iFileMode == 2 ? 1 : 2;
    try {
        ticket_ = Guarded(busy_, [&] { return Processor().BeginSession(sCompanyFileName, mode); });
    } catch (const ProcessorError& error) {
        iErrorNo = StatusOfFailure(error, "BeginSession");
        if (iErrorNo == 1030 || iErrorNo == 1034) {
            return ResultFileUnusable;
        }
        return iErrorNo == 1048 ? ResultNoAccess : ResultOpenFailed;
    }
    if (events_) {
        events_->Loaded();
    }
    Status("Session begun with " + CompanyFileName());
    sessionBegun_ = true;
    return ResultOk;
}

int32_t qbxml::OpenConnectionAndBeginSession(const std::string& sAppID, const std::string& sAppName,
                                             const std::string& sCompanyFileName, int32_t iFileMode,
                                             int32_t& iErrorNo) {
    if (!EnsureProcessor()) {
        Status("Quickbooks SDK Missing.  Invalid Install");
        return ResultNoProcessor;
    }
    lastErrorNumber_ = 0;
    lastErrorText_.clear();
    const int32_t opened = OpenConnection(sAppID, sAppName, iErrorNo);
    if (opened != ResultOk) {
        return opened;
    }
    return BeginSession(sCompanyFileName, iFileMode, iErrorNo);
}

// Ending or closing from a handler that runs nested inside a back-end call
// (the idle timer while a slow session start lets the loop run) would pull
// the connection away from under that call: it is left for a later try.
void qbxml::EndSession() {
    if (!sessionBegun_ || IsBusy()) {
        return;
    }
    Status("Disconnecting from Quickbooks");
    try {
        Guarded(busy_, [&] { Processor().EndSession(ticket_); });
    } catch (const ProcessorError&) {
        return;
    }
    sessionBegun_ = false;
}

void qbxml::CloseConnection() {
    if (!connectionOpen_ || IsBusy()) {
        return;
    }
    Status("Closing Quickbooks.");
    try {
        Guarded(busy_, [&] { Processor().CloseConnection(); });
    } catch (const ProcessorError&) {
        return;
    }
    connectionOpen_ = false;
    if (events_) events_->ConnectionChanged(false);
}

void qbxml::EndSessionAndCloseConnection() {
    EndSession();
    CloseConnection();
}

int32_t qbxml::ProcessRequest(const std::string& sInXML, std::string& sOutXML) {
    lastErrorNumber_ = 0;
    lastErrorText_.clear();
    Status("Processing Request");
    try {
        sOutXML = Guarded(busy_, [&] { return Processor().ProcessRequest(ticket_, sInXML); });
    } catch (const ProcessorError& error) {
        const int32_t offset = StatusOfFailure(error, "ProcessRequest");
        lastErrorNumber_ = static_cast<int32_t>(error.Number);
        lastErrorText_ = "(" + error.Source + ") " + error.Description;
        return offset;
    }
    Status("Request Processed");
    return ResultOk;
}

MessageSetOutcome qbxml::OutcomeOf(const std::string& sInXML) {
    try {
        return Guarded(busy_, [&] { return Processor().OutcomeOf(ticket_, sInXML); });
    } catch (const ProcessorError& error) {
        StatusOfFailure(error, "OutcomeOf");
        return {};
    }
}

std::string qbxml::CompanyFileName() {
    try {
        return Guarded(busy_, [&] { return Processor().GetCurrentCompanyFileName(ticket_); });
    } catch (const ProcessorError& error) {
        return "Connection to Quickbooks Failed.  SessionId: " + ticket_ + " " + error.Description;
    }
}

std::string qbxml::ErrorDescription(int32_t iErrorNo) const {
    return ErrorTexts::Describe(iErrorNo, lastErrorNumber_, lastErrorText_);
}

bool qbxml::XMLValidate(std::string sInXML, std::string& sResults) {
    if (!validator_) {
        SetApplicationFolder(AppPath::Folder());
    }
    return validator_->Validate(std::move(sInXML), sResults);
}

}  // namespace tarn
