#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/XmlLayout.h"
#include "platform/Timer.h"

namespace tarn {

class EventLoop;
class FileList;
class FolderReply;
class FolderState;
class TransportHost;
class UiPorts;
class clsWatchFolder;
struct Request;
struct TransportFields;

// The folder transport: a client drops NAME.trn into the process folder; the
// gateway reads and deletes it, dispatches the request and writes the answer
// as NAME.trn into the response folder. frmMain owns the pieces it works on
// (the fields, tmrProcess, oWatchFolder, ProcessList) and forwards its
// tmrProcess_Timer and oWatchFolder_FolderChanged handlers here.
//
// A request is read only when it is complete: its writer has closed it or
// moved it into the folder (files found when the watch starts count as
// complete). It is dispatched only after it was moved out of the Process
// Folder into the State Folder's hand (FolderState), so no request reaches
// QuickBooks twice, and it stays there until its answer is written, so an
// abrupt stop loses none: the next start answers it, asking the back end
// what became of it. A file that cannot be read or moved is left for a
// later pass. An answer the Response Folder cannot take is kept in the
// State Folder, and no request is taken until it is written. Passes never overlap: a change noticed while one runs (or
// while another request is being dispatched) leads to one more pass after it.
// No file is served while the Response Folder is the watched folder (the
// settings re-read so): every answer would come back as a request.
class FolderTransport {
public:
    // The error number of a request file refused for its size, as the socket
    // transport answers a request too large.
    static constexpr int RequestTooLargeNumber = 7;

    FolderTransport(TransportFields& fields, EventLoop& loop, UiPorts& ui, TransportHost& host, Timer& tmrProcess,
                    std::unique_ptr<clsWatchFolder>& oWatchFolder, FileList& ProcessList);
    // Releases the watcher, whose changes would otherwise come here.
    ~FolderTransport();
    FolderTransport(const FolderTransport&) = delete;
    FolderTransport& operator=(const FolderTransport&) = delete;

    // Readies the start of the watch: refuses (with a message box and a
    // status line) a response folder that is the process folder, makes sure
    // both folders exist, points ProcessList at the process folder and
    // enables tmrProcess, whose first tick starts the watch. Answers whether
    // the start was readied.
    bool PrepareStart();
    // Stops a running watch, says so in the status list and releases the watcher.
    void Stop();
    // The shutdown's stop: the watch ends and the watcher is released, quietly.
    void Shutdown();
    // The folder that keeps the journal of the process folder (FolderState).
    std::string StateFolder() const;
    // A pass over the process folder is running (the loop may run nested in it).
    bool PassRunning() const { return passRunning_; }

    // First tick of tmrProcess: starts the watch and answers the files already waiting.
    void tmrProcess_Timer();
    // One pass over the process folder, answering every complete request file.
    void oWatchFolder_FolderChanged(const std::string& FolderName);

private:
    void RunPass(const std::string& FolderName);
    // The pass's work before its status file: every request file found answered.
    void ServeFolder(const std::string& FolderName);
    // Makes the vanished process folder again and readies a fresh watch of it.
    void WatchAgain();
    // Reads one request file, takes it into hand (the State Folder),
    // dispatches and answers it; a file not ready yet is skipped with a
    // communication-log line. False when no further request may be taken:
    // its answer could not be written (it is kept), or no answer could be.
    bool ServeFile(const std::string& sName);
    // Dispatches a request in hand and writes its answer, or keeps it when
    // it cannot be written (false). The request leaves the State Folder once
    // its answer is safe.
    bool Answer(Request& request, FolderReply& reply, const std::string& sResponseFile);
    // Keeps an answer that could not be written (`error` says why): in the
    // State Folder, or in memory when that cannot take it either (its request
    // then stays in hand there). Said in one status line.
    void Keep(const std::string& sName, const std::string& sResponseFile, float result, std::string& sText,
              int error);
    // A request file above MaxRequestSize is removed unread and answered in
    // the error form (RequestTooLargeNumber); true when it was such a file.
    bool RefuseIfTooLarge(const std::string& sRequestFile, const std::string& sResponseFile);
    bool ReadRequest(const std::string& sRequestFile, std::string& sInXML);
    // Before a request is taken: the Response Folder exists (made again if
    // it went) and the hidden file of the request's answer is opened in it
    // (the answer is written there). Said once while it cannot.
    bool AnswerCanBeWritten(FolderReply& reply);
    // The State Folder can take a request; said once while it cannot.
    bool StateCanBeWritten();
    // Writes the answers kept because they could not be written; false when
    // one still cannot be (it and those after it stay kept).
    bool WriteKeptAnswers();
    // At the first start of the watch: finishes the answers an abrupt stop
    // left complete in their hidden files, removes the hidden files it left
    // unfinished, and notes the requests it left in hand.
    void RecoverState();
    // Answers the requests an abrupt stop left in hand, asking the back end
    // what became of each; false while one's answer cannot be written.
    bool ServeLeftInHand();
    bool DeleteRequest(const std::string& sRequestFile);
    // Moves the request file into the State Folder's hand (FolderState::Take).
    bool TakeRequest(const std::string& sRequestFile, const std::string& sName);
    FolderState State() const;
    void CommLog(const std::string& sText);
    // Answers would be written into `processFolder`.
    bool AnswersLandIn(const std::string& processFolder) const;

    TransportFields& fields_;
    EventLoop& loop_;
    UiPorts& ui_;
    TransportHost& host_;
    Timer& tmrProcess_;
    std::unique_ptr<clsWatchFolder>& oWatchFolder_;
    FileList& processList_;
    XmlLayout layout_;
    bool passRunning_ = false;
    bool passAgain_ = false;
    // Retries a pass that had to wait for a request of the other transport.
    Timer retryPass_;
    // Answers of served requests that could not be written yet, nor kept in
    // the State Folder, oldest first.
    struct KeptAnswer {
        std::string Name;
        std::string ResponseFile;
        float Result;
        std::string OutXML;
    };
    std::vector<KeptAnswer> keptAnswers_;
    // Requests were left because their answers could not be written.
    bool requestsWait_ = false;
    bool answerBlockSaid_ = false;
    bool stateBlockSaid_ = false;
    // The State Folder was looked at after an abrupt stop (once per run).
    bool stateRecovered_ = false;
    // Requests an abrupt stop left in hand, not yet answered; those known
    // never to have been dispatched.
    std::vector<std::string> leftInHand_;
    std::set<std::string> notRunInHand_;
    // Tries again while answers are kept or requests wait for the Response Folder.
    Timer retryAnswers_;
};

}  // namespace tarn
