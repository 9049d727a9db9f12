#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <string>

#include "platform/Lifetime.h"
#include "net/CSocketServerEvents.h"
#include "transport/SocketConnection.h"
#include "transport/SocketSlots.h"

namespace tarn {

class CSocketServer;
class EventLoop;
class Timer;
class TransportHost;
struct TransportFields;

// The socket protocol on top of the socket server oSocketServer. Each
// connection has a SocketConnection from its first chunk (an idle one costs
// nothing) until it is forgotten, which collects the text of the request it
// is sending. The request's slot is taken at its first chunk; every end
// marker completes the request: its whole text moves into the slot, which
// joins the one queue of all connections.
// The answering tick (tmrSocketProcess) takes the oldest queued request,
// hands it to the dispatcher as a request whose reply sink is its
// connection (SocketReply), and hands the reply to that connection, which
// sends it as the peer reads: the header, the response in blocks of
// BlockSize, and the end marker; or the error form. frmMain owns the server field
// and the timer and forwards the server's events and the tick here.
//
// Requests are answered one at a time, in the order they were completed, and
// only while no other request is being dispatched (nor a folder pass runs).
// Bytes after an end marker begin the connection's next request. A slot goes
// back to FreeSlots once its reply is out, so a connection holds at most the
// slots of its unanswered requests. A request whose connection has ended is
// not dispatched, and a reply whose connection ends is not continued (the
// connection index may already belong to a new client). A request that grows
// past MaxRequestSize is answered with the error form, after the requests
// before it, and its connection is closed. While nothing is queued the tick
// is idle (enabled, but it wakes nobody).
class SocketTransport : private CSocketServerEvents {
public:
    // The error number a request refused for its size is answered with (out of memory).
    static constexpr float RequestTooLargeNumber = 7;
    // Requests of one connection that may wait before it is read no more.
    static constexpr int32_t kPauseReadingAt = 16;
    // The tick's interval while SocketInterval is 0: it then only picks up
    // requests that had to wait for another dispatch.
    static constexpr int kRetryIntervalMs = 100;

    SocketTransport(TransportFields& fields, EventLoop& loop, TransportHost& host,
                    std::unique_ptr<CSocketServer>& oSocketServer, Timer& tmrSocketProcess);
    ~SocketTransport() override;
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    // The events the socket server object is to report to.
    CSocketServerEvents& ServerEvents() { return *this; }
    // Besides the dispatcher's busy flag, this says whether a request may be
    // dispatched now (false while a folder pass runs).
    void SetMayDispatch(std::function<bool()> mayDispatch) { mayDispatch_ = std::move(mayDispatch); }

    // A new server object: no slots, empty lists, no current socket; the tick
    // follows SocketInterval.
    void StartAfresh();
    // The server object goes: the slots and lists with it.
    void Release() { StartAfresh(); }
    // Sets the tick's interval from SocketInterval.
    void ApplyInterval();
    // The gateway is ending: no queued request is dispatched from now on,
    // what connections send is ignored, and every connection but the one
    // whose request is in hand is closed. Their requests never reached
    // QuickBooks, so their clients may safely send them again.
    void BeginShutdown();
    // A request is in hand, or a reply has bytes its client has not taken.
    bool AnswerOutstanding() const;
    // The connection's client has left more than MaxUnsentOutput bytes of
    // replies untaken: its next request waits.
    bool OutputFull(int16_t SckIndex) const;

    void oSocketServer_DataArrival(int16_t SckIndex, const std::string& Data);
    void oSocketServer_Error(int16_t SckIndex, int32_t Number, const std::string& Description);
    void oSocketServer_SocketClosed(int16_t SckIndex);
    void tmrSocketProcess_Timer();

    const SocketSlots& Slots() const { return slots_; }
    // The connection's state; nullptr before its first chunk and once it is forgotten.
    const SocketConnection* Connection(int16_t SckIndex) const;

private:
    friend class SocketReply;

    // CSocketServerEvents.
    void DataArrival(int16_t SckIndex, const std::string& Data, int64_t bytesTotal, const std::string& RemoteIP,
                     const std::string& RemoteHost) override;
    void Error(int16_t SckIndex, int32_t Number, const std::string& Description, int32_t Scode,
               const std::string& source) override;
    void SocketOpened(int16_t SckIndex, int32_t LocalPort, const std::string& RemoteIP,
                      const std::string& RemoteHost) override;
    void SocketClosed(int16_t SckIndex, int32_t LocalPort, const std::string& RemoteIP,
                      const std::string& RemoteHost) override;
    void ConnectionRefused(int32_t LocalPort, const std::string& RemoteIP, const std::string& RemoteHost) override;
    void ConnectionNotAllowed(int32_t LocalPort, const std::string& RemoteIP) override;

    // Adds the text up to the next end marker at `from` to the connection's
    // request; answers where the rest of the chunk begins, npos when none is left.
    size_t Receive(int16_t SckIndex, const std::string& Data, size_t from);
    // The request in `slot` grew past MaxRequestSize: its text is dropped, it
    // is queued to be answered with the error form, and the connection is ignored.
    void Refuse(SocketConnection& connection, int16_t SckIndex, int32_t slot);
    // Answers the oldest queued request (with SocketInterval 0: all queued by
    // now, one after the other) if nothing stands in the way.
    void AnswerNext();
    // Answers the oldest queued request; false when none was answered.
    bool AnswerOne();
    // With SocketInterval 0: answers the next request on the next pass of the loop.
    void AnswerSoon();
    bool MayDispatch() const;
    void Answer(int32_t slot);
    // Takes sOutXML over: a large response goes to the connection without a copy.
    void SendReply(int16_t SckIndex, float result, std::string sOutXML);
    void SendResponse(int16_t SckIndex, std::string sOutXML);
    // One send; a failure is logged and answers false.
    bool Send(int16_t SckIndex, const std::string& sData);
    // Send that hands the string over to the connection.
    bool SendOwned(int16_t SckIndex, std::string&& sData);
    // Runs `send`, logging a failure; answers whether it went out.
    bool Sent(const std::function<void()>& send);
    // The reply being sent can go on: its connection and the lists are still there.
    bool ReplyGoesOn() const;
    // Forgets connection `SckIndex`: its SocketConnection is dropped, its
    // receiving slot and queued requests are released, a request being answered for it is marked as abandoned
    // and CurrentSocket no longer names it.
    void ForgetConnection(int16_t SckIndex);
    // Reads again from the paused connections whose requests have drained.
    void ResumeReading();
    // Closes the connection from the gateway's side and forgets it; what it
    // still sends is ignored until its index is forgotten again.
    void CloseConnection(int16_t SckIndex);
    void CommLog(int16_t SckIndex, const std::string& sText);
    int32_t BlockSize() const;
    // tmrSocketProcess sleeps while nothing is queued.
    void TickWhileQueued();

    TransportFields& fields_;
    EventLoop& loop_;
    TransportHost& host_;
    std::unique_ptr<CSocketServer>& oSocketServer_;
    Timer& tmrSocketProcess_;
    std::function<bool()> mayDispatch_;
    SocketSlots slots_;
    // By connection index. A connection is paused once kPauseReadingAt of
    // its requests wait, until half of those are answered; one closed or
    // refused by the gateway is ignored.
    std::map<int16_t, SocketConnection> connections_;
    bool answering_ = false;
    bool stopping_ = false;
    int32_t answeringSlot_ = 0;
    bool answerAbandoned_ = false;
    bool answerPosted_ = false;
    // So a posted answer is dropped once we are gone.
    Lifetime lifetime_;
};

}  // namespace tarn
