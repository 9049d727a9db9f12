#include "qbsim/SimRequestProcessor.h"

#include "qbsim/Guid.h"
#include "qbsim/SdkError.h"
#include "qbsim/StorageError.h"

namespace tarn {

SimRequestProcessor::SimRequestProcessor(EventLoop& loop, std::string settingsFile)
    : loop_(loop), settingsFile_(std::move(settingsFile)) {}

SimRequestProcessor::~SimRequestProcessor() { DropSession(); }

void SimRequestProcessor::InjectedFailure(const char* operation) {
    if (settings_.FailNumber == 0 || settings_.FailOperation != operation) return;
    if (settings_.FailWhen == SimulatorSettings::FailMode::Once) {
        const std::string key = std::string(operation) + ":" + std::to_string(settings_.FailNumber);
        if (onceFailureRaised_ == key) return;
        onceFailureRaised_ = key;
    }
    throw SdkError::Make(settings_.FailNumber);
}

void SimRequestProcessor::RequireConnection() const {
    if (!connected_) throw SdkError::Make(SdkError::NotConnected);
}

void SimRequestProcessor::RequireNoSession() const {
    if (!ticket_.empty()) throw SdkError::Make(SdkError::SessionAlreadyBegun);
}

void SimRequestProcessor::RequireSession(const std::string& ticket) const {
    if (ticket_.empty()) throw SdkError::Make(SdkError::NoSession);
    if (ticket != ticket_) throw SdkError::Make(SdkError::BadTicket);
}

void SimRequestProcessor::Wait(int32_t milliseconds) {
    if (milliseconds > 0) loop_.RunFor(std::chrono::milliseconds(milliseconds));
}

void SimRequestProcessor::OpenConnection(const std::string& sAppID, const std::string& sAppName) {
    (void)sAppID;
    if (connected_) throw SdkError::Make(SdkError::AlreadyConnected);
    settings_ = SimulatorSettings::Load(settingsFile_);
    InjectedFailure("OpenConnection");
    if (sAppName.empty()) throw SdkError::Make(SdkError::NoAppName);
    connected_ = true;
    if (!file_ && !settings_.CompanyFile.empty()) {
        try {
            StartQuickBooks(settings_.CompanyFile);
        } catch (const ProcessorError&) {
            // QuickBooks came up without a file; BeginSession says what is missing.
        }
    }
}

void SimRequestProcessor::UseFile(const std::string& path) {
    if (path.empty()) {
        if (!file_) throw SdkError::Make(SdkError::NoFileName);
        return;
    }
    if (file_) {
        if (!file_->IsSameFile(path)) throw SdkError::Make(SdkError::OtherFileOpen);
        return;
    }
    file_ = CompanyFile::Open(path);
    openedBySession_ = true;
}

std::string SimRequestProcessor::BeginSession(const std::string& sCompanyFileName, int32_t iMode) {
    InjectedFailure("BeginSession");
    RequireConnection();
    RequireNoSession();
    Wait(settings_.BeginSessionDelayMs);
    RequireConnection();  // the wait may have let a close run
    RequireNoSession();
    UseFile(sCompanyFileName);
    engine_ = std::make_unique<QbxmlEngine>(*file_, loop_.GetClock(), settings_,
                                            iMode == 1 ? "MultiUser" : "SingleUser");
    ticket_ = Guid::New();
    return ticket_;
}

std::string SimRequestProcessor::ProcessRequest(const std::string& sTicket, const std::string& sRequest) {
    InjectedFailure("ProcessRequest");
    RequireSession(sTicket);
    Wait(settings_.RequestDelayMs);
    RequireSession(sTicket);  // the wait may have let the session end
    try {
        return engine_->Process(sRequest);
    } catch (const StorageError& error) {
        throw SdkError::FromStorage(error);
    }
}

MessageSetOutcome SimRequestProcessor::CheckMessageSet(const std::string& sTicket, const std::string& sMessageSetId,
                                                      const std::string&) {
    RequireSession(sTicket);
    try {
        return engine_->CheckMessageSet(sMessageSetId, false);
    } catch (const StorageError& error) {
        throw SdkError::FromStorage(error);
    }
}

MessageSetOutcome SimRequestProcessor::OutcomeOf(const std::string& sTicket, const std::string& sRequest) {
    RequireSession(sTicket);
    try {
        return engine_->OutcomeOf(sRequest);
    } catch (const StorageError& error) {
        throw SdkError::FromStorage(error);
    }
}

std::string SimRequestProcessor::GetCurrentCompanyFileName(const std::string& sTicket) {
    InjectedFailure("GetCurrentCompanyFileName");
    RequireSession(sTicket);
    return file_->Path();
}

void SimRequestProcessor::EndSession(const std::string& sTicket) {
    InjectedFailure("EndSession");
    RequireSession(sTicket);
    DropSession();
}

void SimRequestProcessor::CloseConnection() {
    InjectedFailure("CloseConnection");
    RequireConnection();
    DropSession();
    if (openedBySession_) {
        file_.reset();
        openedBySession_ = false;
    }
    connected_ = false;
}

void SimRequestProcessor::DropSession() {
    engine_.reset();
    ticket_.clear();
}

bool SimRequestProcessor::StartQuickBooks(const std::string& path) {
    if (file_ && file_->IsSameFile(path)) {
        openedBySession_ = false;
        return true;
    }
    if (HasSession()) throw SdkError::Make(SdkError::OtherFileOpen);
    std::unique_ptr<CompanyFile> opened = CompanyFile::Open(path);
    file_ = std::move(opened);
    openedBySession_ = false;
    return true;
}

std::string SimRequestProcessor::OpenCompanyFile() const { return file_ ? file_->Path() : std::string(); }

}  // namespace tarn
