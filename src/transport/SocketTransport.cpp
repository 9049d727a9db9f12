#include "transport/SocketTransport.h"

#include "net/CSocket.h"
#include "net/CSocketServer.h"
#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "qblink/Request.h"
#include "transport/SocketReply.h"
#include "transport/SocketCodec.h"
#include "transport/TransportFields.h"
#include "transport/TransportHost.h"
#include "util/FreedMemory.h"
#include "util/RaisedError.h"
#include "util/ScopedFlag.h"

namespace tarn {

namespace {

constexpr int32_t kDefaultBlockSize = 10000;

}  // namespace

SocketTransport::SocketTransport(TransportFields& fields, EventLoop& loop, TransportHost& host,
                                 std::unique_ptr<CSocketServer>& oSocketServer, Timer& tmrSocketProcess)
    : fields_(fields), loop_(loop), host_(host), oSocketServer_(oSocketServer), tmrSocketProcess_(tmrSocketProcess) {
    TickWhileQueued();
}

void SocketTransport::TickWhileQueued() { tmrSocketProcess_.SetIdle(slots_.QueuedCount() == 0); }

SocketTransport::~SocketTransport() = default;

void SocketTransport::StartAfresh() {
    slots_.Reset();
    connections_.clear();
    // A reply still in progress belongs to the lists just dropped.
    answeringSlot_ = 0;
    if (answering_) answerAbandoned_ = true;
    fields_.CurrentSocket = 0;
    ApplyInterval();
    TickWhileQueued();
}

void SocketTransport::ApplyInterval() {
    const int interval = fields_.SocketInterval > 0 ? fields_.SocketInterval : kRetryIntervalMs;
    if (tmrSocketProcess_.Interval() != interval) tmrSocketProcess_.SetInterval(interval);
}

void SocketTransport::CommLog(int16_t SckIndex, const std::string& sText) {
    if (host_.CommLogOn()) host_.WriteCommLog("Socket " + std::to_string(SckIndex) + "\t" + sText);
}

int32_t SocketTransport::BlockSize() const { return fields_.BlockSize > 0 ? fields_.BlockSize : kDefaultBlockSize; }

// Receiving.

void SocketTransport::BeginShutdown() {
    stopping_ = true;
    const int16_t inHand = answering_ && !answerAbandoned_ && answeringSlot_ != 0 ? slots_.Item(answeringSlot_).SckIndex : 0;
    if (!oSocketServer_) return;
    for (int32_t index = 1; index <= oSocketServer_->ConnectionCount(); ++index) {
        const auto SckIndex = static_cast<int16_t>(index);
        if (SckIndex == inHand) continue;
        if (!slots_.SlotsOf(SckIndex).empty())
            CommLog(SckIndex, "Shutting down: connection closed, its requests not dispatched");
        CloseConnection(SckIndex);
    }
}

bool SocketTransport::OutputFull(int16_t SckIndex) const {
    return oSocketServer_ && oSocketServer_->BytesToSend(SckIndex) > static_cast<size_t>(fields_.MaxUnsentOutput);
}

void SocketTransport::ResumeReading() {
    for (auto& [SckIndex, connection] : connections_) {
        // Half drained first, so reading does not flap on and off per request.
        if (!connection.Paused() || slots_.QueuedOf(SckIndex) >= kPauseReadingAt / 2) continue;
        CommLog(SckIndex, "Reading resumed");
        if (oSocketServer_) oSocketServer_->SetReceiving(SckIndex, true);
        connection.Resume();
    }
}

const SocketConnection* SocketTransport::Connection(int16_t SckIndex) const {
    const auto found = connections_.find(SckIndex);
    return found == connections_.end() ? nullptr : &found->second;
}

bool SocketTransport::AnswerOutstanding() const {
    return answering_ || (oSocketServer_ && oSocketServer_->SendsPending());
}

void SocketTransport::oSocketServer_DataArrival(int16_t SckIndex, const std::string& Data) {
    if (stopping_ || connections_[SckIndex].Ignored()) return;
    if (host_.CommLogOn()) CommLog(SckIndex, "Data Arrival: " + Data);
    size_t from = 0;
    do {
        from = Receive(SckIndex, Data, from);
    } while (from < Data.size());
}

size_t SocketTransport::Receive(int16_t SckIndex, const std::string& Data, size_t from) {
    int32_t slot = slots_.PendingSlot(SckIndex);
    if (slot == 0) {
        slot = slots_.TakeSlot(SckIndex, [&](int32_t StorageSize) {
            CommLog(SckIndex, "Resize socket Storage Array: " + std::to_string(StorageSize));
        });
        if (slot == 0) {
            CommLog(SckIndex, "No free storage slot (all " + std::to_string(SocketSlots::kMostSlots) +
                                  " hold requests): connection closed");
            CloseConnection(SckIndex);
            return std::string::npos;
        }
    }
    const bool logging = host_.CommLogOn();
    if (logging) CommLog(SckIndex, "Storage Array Position: " + std::to_string(slot));
    const SocketCodec::Piece piece = SocketCodec::NextPiece(Data, from);
    if (logging)
        CommLog(SckIndex, "Looking for End of data: " + std::to_string(piece.EndsRequest ? piece.Text.size() + 1 : 0));
    SocketConnection& connection = connections_[SckIndex];
    if (!connection.Append(piece.Text, static_cast<size_t>(fields_.MaxRequestSize))) {
        Refuse(connection, SckIndex, slot);
        return std::string::npos;
    }
    if (!piece.EndsRequest) return std::string::npos;
    if (logging) CommLog(SckIndex, "Adds to Process Queue");
    slots_.Item(slot).Data = connection.TakeRequest();
    slots_.Queue(slot);
    if (slots_.QueuedOf(SckIndex) >= kPauseReadingAt && connection.Pause()) {
        // The client is held back by the system until its requests drain.
        CommLog(SckIndex, "Reading paused: " + std::to_string(kPauseReadingAt) + " requests wait");
        if (oSocketServer_) oSocketServer_->SetReceiving(SckIndex, false);
    }
    TickWhileQueued();
    AnswerSoon();
    return piece.Next;
}

void SocketTransport::Refuse(SocketConnection& connection, int16_t SckIndex, int32_t slot) {
    connection.DropRequest();
    slots_.Item(slot).TooLarge = true;
    CommLog(SckIndex, "Request larger than " + std::to_string(fields_.MaxRequestSize) +
                          " bytes: refused, the connection is closed after its answer");
    // Answered in turn, after the requests the connection completed before.
    slots_.Queue(slot);
    TickWhileQueued();
    connection.Ignore();
    AnswerSoon();
}

// Connections ending.

void SocketTransport::oSocketServer_Error(int16_t SckIndex, int32_t Number, const std::string& Description) {
    host_.WriteCommLog("Socket Error " + std::to_string(SckIndex) + " - " + std::to_string(Number) + " - " +
                       Description);
    if (SckIndex == 0) {
        // The listener failed and the server has dropped every connection.
        StartAfresh();
        return;
    }
    if (oSocketServer_) oSocketServer_->CloseSocket(SckIndex);
    ForgetConnection(SckIndex);
}

void SocketTransport::oSocketServer_SocketClosed(int16_t SckIndex) { ForgetConnection(SckIndex); }

void SocketTransport::ForgetConnection(int16_t SckIndex) {
    connections_.erase(SckIndex);
    // Its index may go to a new client at once: a loading notice must not reach it.
    if (fields_.CurrentSocket == SckIndex) fields_.CurrentSocket = 0;
    for (int32_t slot : slots_.SlotsOf(SckIndex)) {
        if (slot == answeringSlot_) {
            answerAbandoned_ = true;  // released when the answer returns
            continue;
        }
        if (slots_.Unqueue(slot)) CommLog(SckIndex, "Connection ended: its queued request is dropped unanswered");
        slots_.Release(slot);
    }
    TickWhileQueued();
}

void SocketTransport::CloseConnection(int16_t SckIndex) {
    if (oSocketServer_) oSocketServer_->CloseSocket(SckIndex);
    ForgetConnection(SckIndex);
    connections_[SckIndex].Ignore();
}

// Answering.

void SocketTransport::tmrSocketProcess_Timer() { AnswerNext(); }

void SocketTransport::AnswerSoon() {
    if (fields_.SocketInterval != 0 || answerPosted_) return;
    answerPosted_ = true;
    lifetime_.Post(loop_, [this] {
        answerPosted_ = false;
        AnswerNext();
    });
}

bool SocketTransport::MayDispatch() const {
    return !host_.RequestInProgress() && (!mayDispatch_ || mayDispatch_());
}

void SocketTransport::AnswerNext() {
    // With SocketInterval 0 the requests queued by now are answered back to
    // back; what arrives meanwhile waits for the next pass of the loop.
    const int32_t batch = fields_.SocketInterval == 0 ? slots_.QueuedCount() : 1;
    int32_t answered = 0;
    while (answered < batch && AnswerOne()) ++answered;
    // A request that waits for another dispatch, or for its client to take
    // its replies, is left to the retry tick, so the loop does not spin.
    if (answered == batch && slots_.QueuedCount() > 0 && !answering_ && MayDispatch()) AnswerSoon();
    TickWhileQueued();
}

bool SocketTransport::AnswerOne() {
    if (answering_ || stopping_ || !MayDispatch()) return false;
    // A connection whose client does not take its replies waits; the others go ahead.
    const int32_t slot = slots_.DequeueFirst([this](int16_t SckIndex) { return !OutputFull(SckIndex); });
    if (slot == 0) return false;
    ScopedFlag answering(answering_);
    answeringSlot_ = slot;
    answerAbandoned_ = false;
    const int16_t SckIndex = slots_.Item(slot).SckIndex;
    Answer(slot);
    if (answeringSlot_ != 0) slots_.Release(answeringSlot_);
    answeringSlot_ = 0;
    // The last request of a gateway that is ending: its reply goes out,
    // then the connection closes.
    if (stopping_ && !answerAbandoned_) CloseConnection(SckIndex);
    ResumeReading();
    return true;
}

void SocketTransport::Answer(int32_t slot) {
    SocketSlots::StorageItem& item = slots_.Item(slot);
    const int16_t SckIndex = item.SckIndex;
    if (item.TooLarge) {
        SendReply(SckIndex, RequestTooLargeNumber,
                  "Request larger than " + std::to_string(fields_.MaxRequestSize) + " bytes without an end marker");
        slots_.Release(slot);
        answeringSlot_ = 0;
        CloseConnection(SckIndex);
        return;
    }
    size_t handled = 0;
    {
        // The slot is released once the reply is out; its text is not needed meanwhile.
        SocketReply reply(*this, SckIndex);
        Request request{.Text = std::move(item.Data), .Label = "Socket " + std::to_string(SckIndex),
                        .Socket = SckIndex, .Reply = &reply};
        std::string sOutXML;
        fields_.CurrentSocket = request.Socket;
        const float result = host_.Dispatch(request, sOutXML);
        // From here on a request of the folder may be served while the reply goes
        // out; its status lines must not name this connection.
        if (fields_.CurrentSocket == SckIndex) fields_.CurrentSocket = 0;
        handled = request.Text.capacity();
        reply.Answer(result, sOutXML);
    }
    // The request's text is gone; the reply's goes once it is sent.
    FreedMemory::GiveBackAfter(handled);
}

void SocketTransport::SendReply(int16_t SckIndex, float result, std::string sOutXML) {
    if (result == 0) {
        SendResponse(SckIndex, std::move(sOutXML));
        return;
    }
    const std::string reply = SocketCodec::ErrorReply(result, sOutXML);
    if (Send(SckIndex, reply) && host_.CommLogOn()) CommLog(SckIndex, "Results: " + reply);
}

void SocketTransport::SendResponse(int16_t SckIndex, std::string sOutXML) {
    // A response this long goes to the connection as it is, sent from its
    // own memory; a shorter one is copied once into a single frame.
    constexpr size_t kHandedOverFrom = 1 << 16;
    std::string header = SocketCodec::Header(sOutXML.size());
    const bool logging = host_.CommLogOn();
    std::vector<size_t> blockEnds;
    // The blocks are views of the body: each BlockSize characters of the
    // response, its CR LF pairs turned into field marks once for all.
    SocketCodec::BodyInPlace(sOutXML, static_cast<size_t>(BlockSize()), logging ? &blockEnds : nullptr);
    if (logging || sOutXML.size() < kHandedOverFrom) {
        std::string frame = std::move(header);
        frame += sOutXML;
        frame += SocketCodec::EndMarker;
        if (!Send(SckIndex, frame)) return;
        size_t start = 0;
        for (size_t end : blockEnds) {
            if (end > start) CommLog(SckIndex, "Results: " + sOutXML.substr(start, end - start));
            start = end;
        }
        return;
    }
    if (!Send(SckIndex, header) || !SendOwned(SckIndex, std::move(sOutXML))) return;
    Send(SckIndex, std::string(1, SocketCodec::EndMarker));
}

bool SocketTransport::ReplyGoesOn() const { return !answerAbandoned_ && oSocketServer_ != nullptr; }

bool SocketTransport::Send(int16_t SckIndex, const std::string& sData) {
    return Sent([&] { oSocketServer_->SendData(sData, SckIndex); });
}

bool SocketTransport::SendOwned(int16_t SckIndex, std::string&& sData) {
    return Sent([&] { oSocketServer_->SendOwned(std::move(sData), SckIndex); });
}

bool SocketTransport::Sent(const std::function<void()>& send) {
    try {
        if (!oSocketServer_)
            throw RaisedError(CSocket::kWrongStateNumber, "CSocket.SendData", CSocket::kWrongStateText);
        send();
        return true;
    } catch (const RaisedError& error) {
        host_.WriteCommLog("Socket Send Error: " + std::to_string(error.Number) + " (" + error.Source + ") " +
                           error.Description);
        return false;
    }
}

// Server events.

void SocketTransport::DataArrival(int16_t SckIndex, const std::string& Data, int64_t, const std::string&,
                                  const std::string&) {
    oSocketServer_DataArrival(SckIndex, Data);
}

void SocketTransport::Error(int16_t SckIndex, int32_t Number, const std::string& Description, int32_t,
                            const std::string&) {
    oSocketServer_Error(SckIndex, Number, Description);
}

void SocketTransport::SocketOpened(int16_t SckIndex, int32_t, const std::string&, const std::string&) {
    // A new client under a reused index starts with nothing of the old one.
    ForgetConnection(SckIndex);
}

void SocketTransport::SocketClosed(int16_t SckIndex, int32_t, const std::string&, const std::string&) {
    oSocketServer_SocketClosed(SckIndex);
}

void SocketTransport::ConnectionNotAllowed(int32_t, const std::string& RemoteIP) {
    host_.WriteCommLog("Socket\tConnection from " + RemoteIP + " refused: not in [Communication] AllowFrom");
}

void SocketTransport::ConnectionRefused(int32_t, const std::string& RemoteIP, const std::string&) {
    host_.WriteCommLog("Socket\tConnection from " + RemoteIP + " closed at once: all " +
                       std::to_string(CSocketServer::kHighestIndex) + " connection indexes are in use");
}

}  // namespace tarn
