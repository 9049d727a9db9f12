#include "transport/FolderTransport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/FileList.h"
#include "transport/RequestFile.h"
#include "transport/ResponseFile.h"
#include "qblink/Request.h"
#include "transport/FolderReply.h"
#include "transport/FolderState.h"
#include "util/FreedMemory.h"
#include "util/ReplacingFile.h"
#include "transport/TransportFields.h"
#include "transport/TransportHost.h"
#include "transport/clsWatchFolder.h"
#include "ui/UiPorts.h"
#include "util/RaisedError.h"
#include "util/StringUtil.h"
#include "util/cFileIO.h"

namespace tarn {

namespace {

constexpr int kRetryPassMs = 100;
// How often a pass is tried again while answers wait for a response folder
// that can be written (no change in the process folder would bring one).
constexpr int kRetryAnswersMs = 1000;

std::string InFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The folder as the system will reach it: absolute, without "." and ".."
// steps, links resolved as far as the folder exists, no trailing "/".
std::filesystem::path Normalised(const std::string& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
}

void ValidateDirectory(const std::string& folder) {
    cFileIO file;
    file.ValidateDirectory(folder);
}

using Stage = FolderState::Stage;

}  // namespace

FolderTransport::FolderTransport(TransportFields& fields, EventLoop& loop, UiPorts& ui, TransportHost& host,
                                 Timer& tmrProcess, std::unique_ptr<clsWatchFolder>& oWatchFolder,
                                 FileList& ProcessList)
    : fields_(fields), loop_(loop), ui_(ui), host_(host), tmrProcess_(tmrProcess), oWatchFolder_(oWatchFolder),
      processList_(ProcessList), layout_(loop), retryPass_(loop, kRetryPassMs, false),
      retryAnswers_(loop, kRetryAnswersMs, false) {
    retryPass_.SetHandler([this] {
        retryPass_.SetEnabled(false);
        if (fields_.FolderWatching) oWatchFolder_FolderChanged(processList_.Path());
    });
    retryAnswers_.SetHandler([this] {
        retryAnswers_.SetEnabled(false);
        if (fields_.FolderWatching) oWatchFolder_FolderChanged(processList_.Path());
    });
}

FolderTransport::~FolderTransport() { oWatchFolder_.reset(); }

bool FolderTransport::AnswersLandIn(const std::string& processFolder) const {
    // Two folders that exist are one when the system says so: two status
    // calls at every pass instead of resolving each step of both paths.
    struct stat process {}, response {};
    if (stat(processFolder.c_str(), &process) == 0 && stat(fields_.ResponsePath.c_str(), &response) == 0)
        return process.st_dev == response.st_dev && process.st_ino == response.st_ino;
    return Normalised(processFolder) == Normalised(fields_.ResponsePath);
}

bool FolderTransport::PrepareStart() {
    // Called again while the initial scan runs: that start goes on.
    if (fields_.FolderWatching) return true;
    if (AnswersLandIn(fields_.ProcessPath)) {
        // Every response would match "*.trn" and come back as a request.
        ui_.MessageBox("Unable to watch the folder " + fields_.ProcessPath +
                           ": it is also the Response Folder, so every response would be read back as a request."
                           " Choose another ResponsePath or ProcessPath in the settings file.",
                       MsgButtons::OK, "Tarn Server");
        host_.AddStatus("Folder not watched: the Response Folder is the Process Folder " + fields_.ProcessPath);
        return false;
    }
    ValidateDirectory(fields_.ProcessPath);
    ValidateDirectory(fields_.ResponsePath);
    processList_.SetPath(fields_.ProcessPath);
    processList_.SetPattern("*.trn");
    tmrProcess_.SetEnabled(true);
    return true;
}

void FolderTransport::Stop() {
    const bool watching = fields_.FolderWatching;
    Shutdown();
    if (watching) host_.AddStatus("Stop Watching Folder: " + processList_.Path());
}

void FolderTransport::Shutdown() {
    // A start readied but not yet begun is called off as well.
    tmrProcess_.SetEnabled(false);
    retryPass_.SetEnabled(false);
    retryAnswers_.SetEnabled(false);
    // A last try for answers still kept: the requests were served.
    WriteKeptAnswers();
    if (!fields_.FolderAnswerWaiting.empty())
        host_.AddStatus("The answer for " + fields_.FolderAnswerWaiting + " could not be written; " +
                        (keptAnswers_.empty() ? "it is written at the next start"
                                              : "the next start asks QuickBooks what became of its request"));
    // A journal with nothing in it leaves no folder behind.
    if (stateRecovered_) State().RemoveIfEmpty();
    if (oWatchFolder_) oWatchFolder_->WatchStop();
    fields_.WatchStarted = false;
    fields_.FolderWatching = false;
    oWatchFolder_.reset();
}

void FolderTransport::tmrProcess_Timer() {
    tmrProcess_.SetEnabled(false);
    if (!oWatchFolder_) {
        oWatchFolder_ = std::make_unique<clsWatchFolder>(loop_, ui_, fields_.FolderQuietTime);
        oWatchFolder_->FolderChanged = [this](const std::string& FolderName) { oWatchFolder_FolderChanged(FolderName); };
    }
    fields_.FolderWatching = true;
    const std::string folder = processList_.Path();
    // The watch begins before it is announced and before the initial scan:
    // a writer that starts once "Watching Folder" is shown is seen at work,
    // and a file dropped while the scan serves the waiting ones is not missed.
    oWatchFolder_->WatchFolder(folder);
    host_.AddStatus("Watching Folder: " + folder);
    RecoverState();
    oWatchFolder_FolderChanged(folder);
    if (fields_.FolderWatching) fields_.WatchStarted = true;
}

void FolderTransport::oWatchFolder_FolderChanged(const std::string& FolderName) {
    if (passRunning_) {
        passAgain_ = true;
        return;
    }
    if (host_.RequestInProgress()) {
        // The other transport's request is being served; come back shortly.
        retryPass_.SetEnabled(true);
        return;
    }
    passRunning_ = true;
    do {
        passAgain_ = false;
        RunPass(FolderName);
    } while (passAgain_ && fields_.FolderWatching);
    passRunning_ = false;
    if (fields_.FolderWatching && (!keptAnswers_.empty() || requestsWait_)) retryAnswers_.SetEnabled(true);
    if (fields_.FolderWatching && oWatchFolder_ && oWatchFolder_->WatchEnded()) WatchAgain();
}

void FolderTransport::WatchAgain() {
    // The process folder was deleted or moved away: it is made again and
    // watched afresh on the next tick, as at the start, so the requests
    // dropped into it are served. The watcher whose event led here may go.
    host_.AddStatus("Process Folder gone, watched again: " + processList_.Path());
    oWatchFolder_.reset();
    fields_.FolderWatching = false;
    fields_.WatchStarted = false;
    ValidateDirectory(processList_.Path());
    tmrProcess_.SetEnabled(true);
}

void FolderTransport::RunPass(const std::string& FolderName) {
    ServeFolder(FolderName);
    // The status file shows that the gateway is alive; it is written once
    // the pass has answered what it found, not in front of the requests.
    host_.WriteStatusFile("");
}

void FolderTransport::ServeFolder(const std::string& FolderName) {
    if (host_.CommLogOn()) CommLog("Changed " + FolderName);
    if (AnswersLandIn(processList_.Path())) {
        // The settings were re-read with this folder as the Response Folder:
        // every answer would come back as a request. The files wait.
        host_.AddStatus("Folder not served: the Response Folder is the Process Folder " + processList_.Path());
        return;
    }
    requestsWait_ = false;
    // Answers of requests already served go first, then the requests a
    // stop left in hand.
    if (!WriteKeptAnswers() || !ServeLeftInHand()) {
        requestsWait_ = true;
        return;
    }
    if (oWatchFolder_) oWatchFolder_->CatchUp();
    processList_.Refresh();
    if (processList_.Names().empty()) {
        CommLog("No *.trn files found");
        return;
    }
    const std::vector<std::string> names = processList_.Names();
    for (const std::string& name : names) {
        // Stopped meanwhile (from a handler run during a request): the files
        // not yet taken wait for the next start.
        if (!fields_.FolderWatching) return;
        if (!ServeFile(name)) return;
    }
}

bool FolderTransport::ServeFile(const std::string& sName) {
    const std::string requestFile = InFolder(processList_.Path(), sName);
    const std::string responseFile = InFolder(fields_.ResponsePath, sName);
    // A writer may have begun since the listing; its file waits for its close.
    if (oWatchFolder_ && oWatchFolder_->IsBeingWritten(sName)) {
        CommLog("Wait for the writer to close " + requestFile);
        return true;
    }
    FolderReply reply(responseFile, layout_);
    if (!AnswerCanBeWritten(reply) || !StateCanBeWritten()) {
        requestsWait_ = true;
        return false;
    }
    if (RefuseIfTooLarge(requestFile, responseFile)) return true;
    if (host_.CommLogOn()) CommLog("Read " + requestFile);
    Request request{.Text = {}, .Label = sName, .Socket = 0, .Reply = &reply};
    if (!ReadRequest(requestFile, request.Text) || !TakeRequest(requestFile, sName)) return true;
    const bool goOn = Answer(request, reply, responseFile);
    const size_t handled = std::exchange(request.Text, std::string()).capacity();
    FreedMemory::GiveBackAfter(handled);
    return goOn;
}

bool FolderTransport::Answer(Request& request, FolderReply& reply, const std::string& sResponseFile) {
    const std::string name = request.Label;
    std::string sOutXML;
    fields_.CurrentResponseFile = sResponseFile;
    // The request is in hand already: an error the dispatch raises is its answer.
    const float result = host_.Dispatch(request, sOutXML);
    fields_.CurrentResponseFile.clear();

    if (host_.CommLogOn()) CommLog("Write " + sResponseFile);
    FolderState state = State();
    // Marked just before the answer appears, so that a stop in between
    // finishes the answer at the next start instead of answering again.
    reply.SetBeforeReplace([&] { state.Move(Stage::InHand, Stage::Answering, name); });
    reply.Answer(result, sOutXML);
    if (!reply.Unwritten()) {
        state.Release(name);
        return true;
    }
    // The work is done in QuickBooks: an answer that cannot be written is kept.
    Keep(name, sResponseFile, result, reply.UnwrittenText(), errno);
    return false;
}

void FolderTransport::Keep(const std::string& sName, const std::string& sResponseFile, float result,
                           std::string& sText, int error) {
    FolderState state = State();
    // A rename into place that failed after its mark: the request is in hand again.
    state.Move(Stage::Answering, Stage::InHand, sName);
    const std::string why = std::strerror(error);
    fields_.FolderAnswerWaiting = sResponseFile;
    ResponseFile kept(state.PathOf(Stage::Kept, sName));
    if (state.Ready() && kept.WriteAnswer(layout_, result, sText)) {
        state.Release(sName);
        host_.AddStatus("Unable to write the response file " + sResponseFile + " (" + why + "): the answer is kept in " +
                        state.Folder() + " and written once the Response Folder takes it; no request file is taken"
                        " until then");
        return;
    }
    // Its request stays in hand on disk: should the gateway stop before the
    // answer is written, the next start asks QuickBooks what became of it.
    keptAnswers_.push_back({sName, sResponseFile, result, std::move(sText)});
    host_.AddStatus("Unable to write the response file " + sResponseFile + " (" + why + "), nor the State Folder " +
                    state.Folder() + ": the answer is held in memory and written once the Response Folder takes it;"
                    " no request file is taken until then");
}

bool FolderTransport::AnswerCanBeWritten(FolderReply& reply) {
    ValidateDirectory(fields_.ResponsePath);  // made again if it went
    if (reply.Prepare()) {
        answerBlockSaid_ = false;
        return true;
    }
    const int error = errno;
    if (!answerBlockSaid_)
        host_.AddStatus("The Response Folder " + fields_.ResponsePath + " cannot be written (" + std::strerror(error) +
                        "): requests wait in the Process Folder until it can");
    answerBlockSaid_ = true;
    return false;
}

bool FolderTransport::StateCanBeWritten() {
    if (State().Ready()) {
        stateBlockSaid_ = false;
        return true;
    }
    const int error = errno;
    if (!stateBlockSaid_)
        host_.AddStatus("The State Folder " + State().Folder() + " cannot be written (" + std::strerror(error) +
                        "): requests wait in the Process Folder until it can");
    stateBlockSaid_ = true;
    return false;
}

bool FolderTransport::WriteKeptAnswers() {
    FolderState state = State();
    for (const std::string& name : state.Names(Stage::Kept)) {
        ValidateDirectory(fields_.ResponsePath);
        const std::string responseFile = InFolder(fields_.ResponsePath, name);
        ResponseFile answer(responseFile);
        answer.SetBeforeReplace([&] { state.Move(Stage::Kept, Stage::Answering, name); });
        if (!answer.WriteCopyOf(state.PathOf(Stage::Kept, name))) {
            state.Move(Stage::Answering, Stage::Kept, name);
            return false;
        }
        state.Remove(Stage::Kept, name);
        state.Remove(Stage::Answering, name);
        host_.AddStatus("Kept answer written: " + responseFile);
    }
    while (!keptAnswers_.empty()) {
        KeptAnswer& kept = keptAnswers_.front();
        ValidateDirectory(fields_.ResponsePath);
        ResponseFile answer(kept.ResponseFile);
        answer.SetBeforeReplace([&] { state.Move(Stage::InHand, Stage::Answering, kept.Name); });
        if (!answer.WriteAnswer(layout_, kept.Result, kept.OutXML)) {
            state.Move(Stage::Answering, Stage::InHand, kept.Name);
            return false;
        }
        state.Release(kept.Name);
        host_.AddStatus("Kept answer written: " + kept.ResponseFile);
        keptAnswers_.erase(keptAnswers_.begin());
    }
    fields_.FolderAnswerWaiting.clear();
    return true;
}

void FolderTransport::RecoverState() {
    if (stateRecovered_) return;
    stateRecovered_ = true;
    FolderState state = State();
    if (!state.Ready()) return;  // said when a request is to be taken
    // Answers complete in their hidden files when the gateway stopped.
    for (const std::string& name : state.Names(Stage::Answering)) {
        const std::string responseFile = InFolder(fields_.ResponsePath, name);
        const std::optional<std::string> leftover = ReplacingFile::Leftover(responseFile);
        if (leftover && std::rename(leftover->c_str(), responseFile.c_str()) == 0)
            host_.AddStatus("Answer finished after the last stop: " + responseFile);
        state.Remove(Stage::Answering, name);
    }
    const int removed = ReplacingFile::RemoveLeftovers(fields_.ResponsePath) +
                        ReplacingFile::RemoveLeftovers(state.StageFolder(Stage::Kept));
    if (removed > 0) host_.AddStatus(std::to_string(removed) + " unfinished files of the last stop removed");
    // A copy across file systems that a stop interrupted: the request was
    // never dispatched.
    for (const std::string& name : state.Names(Stage::Taking)) {
        struct stat info {};
        if (lstat(InFolder(processList_.Path(), name).c_str(), &info) == 0) {
            state.Remove(Stage::Taking, name);  // still in the Process Folder: served from there
        } else if (state.Move(Stage::Taking, Stage::InHand, name)) {
            notRunInHand_.insert(name);
        }
    }
    // A kept answer stands for its request.
    for (const std::string& name : state.Names(Stage::Kept)) state.Release(name);
    leftInHand_ = state.Names(Stage::InHand);
}

bool FolderTransport::ServeLeftInHand() {
    FolderState state = State();
    while (!leftInHand_.empty()) {
        const std::string name = leftInHand_.front();
        const std::string responseFile = InFolder(fields_.ResponsePath, name);
        FolderReply reply(responseFile, layout_);
        if (!AnswerCanBeWritten(reply)) return false;
        leftInHand_.erase(leftInHand_.begin());
        Request request{.Text = {}, .Label = name, .Socket = 0, .Reply = &reply};
        request.InHandAtStop = notRunInHand_.erase(name) == 0;
        if (!ReadRequest(state.PathOf(Stage::InHand, name), request.Text)) {
            host_.AddStatus("Unable to read " + state.PathOf(Stage::InHand, name) +
                            ", in hand when the gateway last stopped: it stays there unanswered");
            continue;
        }
        host_.AddStatus("Answering " + name + ", in hand when the gateway last stopped");
        if (!Answer(request, reply, responseFile)) return false;
    }
    return true;
}

bool FolderTransport::RefuseIfTooLarge(const std::string& sRequestFile, const std::string& sResponseFile) {
    struct stat info {};
    if (lstat(sRequestFile.c_str(), &info) != 0 || info.st_size <= static_cast<off_t>(fields_.MaxRequestSize))
        return false;
    // Never read: one such file would take the gateway's memory and hold up
    // every client while it is read.
    if (!DeleteRequest(sRequestFile)) return true;
    const std::string text = "Request larger than " + std::to_string(fields_.MaxRequestSize) + " bytes";
    host_.AddStatus(text + ": " + sRequestFile + " removed unread, answered in the error form");
    if (!ResponseFile(sResponseFile).WriteError(NumberText(RequestTooLargeNumber), text))
        host_.AddStatus("Unable to write the response file " + sResponseFile);
    return true;
}

bool FolderTransport::ReadRequest(const std::string& sRequestFile, std::string& sInXML) {
    try {
        RequestFile::ReadTextFile(sRequestFile, sInXML);
        return true;
    } catch (const RaisedError& error) {
        CommLog("Unable to read " + sRequestFile + ", left for a later pass: " + std::strerror(error.Number));
        return false;
    }
}

bool FolderTransport::DeleteRequest(const std::string& sRequestFile) {
    if (unlink(sRequestFile.c_str()) == 0) return true;
    CommLog("Unable to delete " + sRequestFile + ", not served: " + std::strerror(errno));
    return false;
}

bool FolderTransport::TakeRequest(const std::string& sRequestFile, const std::string& sName) {
    if (State().Take(sRequestFile, sName)) return true;
    CommLog("Unable to delete " + sRequestFile + ", not served: " + std::strerror(errno));
    return false;
}

FolderState FolderTransport::State() const { return FolderState(StateFolder()); }

std::string FolderTransport::StateFolder() const {
    const std::string& process = processList_.Path().empty() ? fields_.ProcessPath : processList_.Path();
    return FolderState::FolderFor(fields_.StatePath, process);
}

void FolderTransport::CommLog(const std::string& sText) {
    if (host_.CommLogOn()) host_.WriteCommLog("Folder Watched\t" + sText);
}

}  // namespace tarn
