#pragma once
#include <functional>
#include <string>

#include "platform/Clock.h"

namespace tarn {

class Clock;
class StatusLog;
class XmlLayout;
class qbxml;
struct MainFields;
struct Request;

// The one way in for every request: it normalises the text, answers the
// gateway commands itself and hands qbXML to the QuickBooks session, opening
// the connection and session on demand, keeps the idle deadline DisconnectAt
// and writes the history record.
//
// Gateway commands ("QBFILENAME:", "QUICKBOOKSINFO", "OPENQB:", "CLOSEQB:")
// are taken only from a text that holds no "<QBXML" and has a line that
// begins with the command (blanks before it allowed), so a qbXML request
// that merely mentions one in a memo goes to QuickBooks as it is.
//
// One request at a time: the session, HistoryText and DisconnectAt are
// single, and waiting on QuickBooks lets events run, so IsBusy() tells a
// transport to leave its next request queued.
class RequestDispatcher {
public:
    static constexpr const char* FailedOpenReply =
        "You must Test the Quickbooks Connection from the Tarn server before you can interact with the Quickbooks "
        "data.";
    // RaisedError number of a dispatch attempted while another one runs.
    static constexpr int32_t BusyErrorNumber = 10;
    // Result of a "QBFILENAME:" whose name holds a control character (NUL,
    // TAB, ...), which no company file name has: the name is not taken.
    static constexpr int32_t BadFileNameErrorNumber = 5;
    static constexpr const char* BadFileNameReply =
        "The company file name holds a control character; the company file was not changed.";
    // Result of a "QBFILENAME:" naming another file than [Quickbooks]
    // FileName while [Quickbooks] AllowFileChange is off.
    static constexpr int32_t FileChangeRefusedErrorNumber = 70;
    static constexpr const char* FileChangeRefusedReply =
        "This gateway serves only its own company file ([Quickbooks] AllowFileChange=0); the company file was not "
        "changed.";

    // Result of a qbXML request that was in hand when the gateway stopped
    // abruptly, when the back end cannot tell whether it was done.
    static constexpr int32_t StoppedWhileProcessingNumber = 98;
    static constexpr const char* StoppedWhileProcessingReply =
        "The gateway stopped while this request was being processed, and QuickBooks cannot tell whether it was "
        "done: check in QuickBooks before sending it again.";
    // The same number when QuickBooks tells it was done but cannot give its answer.
    static constexpr const char* DoneWhileStoppedReply =
        "The gateway stopped while this request was being processed; QuickBooks did it, but its answer is lost: "
        "query QuickBooks for the result instead of sending it again.";

    // `closeConnection` is the File > Close Quickbooks Connection handler.
    RequestDispatcher(MainFields& fields, qbxml& session, StatusLog& status, XmlLayout& layout, Clock& clock,
                      std::function<void()> closeConnection);

    // Answers one request. sInXML comes back as the text actually handled;
    // sOutXML is the answer, left as passed in when QuickBooks reports an
    // error that no validation report replaces. The result is 0 when the
    // request was answered, else an error number: the offset number of the
    // failure, which is below 0 for a back-end error outside QuickBooks' own
    // range (0x80010105 gives -196347). Throws RaisedError
    // BusyErrorNumber when called while another request is being dispatched.
    //
    // A request with InHandAtStop is run only when the back end tells that
    // it was not done before (gateway commands run as always).
    //
    // The request is in the session's hand while it is worked on, so the
    // loading watchdog reaches its client through its reply sink.
    float ProcessRequest(Request& request, std::string& sOutXML);
    // A request nobody waits for (a menu's own): no reply sink.
    float ProcessRequest(std::string& sInXML, std::string& sOutXML);
    // Also while the session is at work for another caller (the connection
    // test opening it), so no request reaches QuickBooks half opened.
    bool IsBusy() const;

    // The request a host-information command stands for (its first line is a
    // name line).
    static std::string HostQueryRequest();
    static std::string FileNameReply(const std::string& sCompanyFile);
    static std::string CloseReply();

private:
    // 0, or BadFileNameErrorNumber or FileChangeRefusedErrorNumber with its
    // reply as the answer.
    int32_t SetCompanyFile(const std::string& sRequest, size_t valueAt, std::string& sOutXML);
    // A request in hand at an abrupt stop (Request::InHandAtStop): its kept
    // answer when the back end tells it was done, run when it was not, else
    // StoppedWhileProcessingNumber. Never runs it twice.
    int32_t AnswerAfterStop(const std::string& sInXML, std::string& sOutXML);
    void RefreshDisconnectAt();
    void WriteHistory(const std::string& sRequest, const std::string& sResponse, int32_t result, DateTime started);

    MainFields& fields_;
    qbxml& session_;
    StatusLog& status_;
    XmlLayout& layout_;
    Clock& clock_;
    std::function<void()> closeConnection_;
    bool busy_ = false;
};

}  // namespace tarn
