#include "net/CSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "net/CSocketEvents.h"
#include "net/ISocketServer.h"
#include "net/MSocketSupport.h"
#include "net/NetAddress.h"
#include "util/FreedMemory.h"
#include "util/RaisedError.h"

namespace tarn {

namespace {

constexpr int32_t kOverflowNumber = 6;
// Receive size used when the system did not tell its buffer size.
constexpr size_t kDefaultReceiveSize = 65536;
// The send buffer's sent front is cut off once it is this large and more
// than half the buffer, so partial sends of a long reply cost linear time.
// A piece queued behind a front this small is added to it, so that many
// small sends make one buffer; a larger piece becomes a buffer of its own.
constexpr size_t kJoinBelow = 65536;
// Buffers handed to one gathering send call at most.
constexpr size_t kGatherMost = 16;

[[noreturn]] void RaiseSystemError(int errnoValue, const std::string& source) {
    int32_t number = MSocketSupport::ErrorNumberFromErrno(errnoValue);
    throw RaisedError(number, source, MSocketSupport::ErrorDescription(number));
}

bool WouldBlock(int errnoValue) {
    return errnoValue == EAGAIN || errnoValue == EWOULDBLOCK || errnoValue == EINTR;
}

// The address and port of a socket address the system filled in.
void ReadAddress(const sockaddr_storage& address, std::string& ip, int32_t& port) {
    std::optional<NetAddress> read = NetAddress::FromSockaddr(address);
    ip = read ? read->Text() : std::string();
    port = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
                                         : ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

int32_t ReadBufferOption(int handle, int option) {
    int value = 0;
    socklen_t length = sizeof value;
    return getsockopt(handle, SOL_SOCKET, option, &value, &length) == 0 ? value : 0;
}

}  // namespace

CSocket::CSocket(MSocketSupport& support) : support_(support) {}

CSocket::~CSocket() { DestroyQuietly(); }

void CSocket::SetCallback(int16_t index, ISocketServer* callback) {
    callback_ = callback;
    callbackIndex_ = callback != nullptr ? index : 0;
}

void CSocket::EnsureHandle(int family) {
    if (handle_ >= 0 && family_ == family) return;
    // A handle not bound yet is made again for an address of the other family.
    if (handle_ >= 0) DestroyQuietly();
    int handle = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle < 0) RaiseSystemError(errno, "CSocket.vbSocket");
    handle_ = handle;
    family_ = family;
    ReadBufferSizes();
}

void CSocket::ReadBufferSizes() {
    sendBufferSize_ = ReadBufferOption(handle_, SO_SNDBUF);
    receiveBufferSize_ = ReadBufferOption(handle_, SO_RCVBUF);
}

void CSocket::ReadLocalAddress() {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length) < 0) return;
    ReadAddress(address, localIP_, localPort_);
}

void CSocket::ReadPeerAddress() {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(handle_, reinterpret_cast<sockaddr*>(&address), &length) < 0)
        RaiseSystemError(errno, "CSocket.Accept");
    ReadAddress(address, remoteIP_, remotePort_);
}

void CSocket::Bind(int32_t LocalPort, const std::string& LocalIP) {
    if (LocalPort < 0 || LocalPort > 65535) throw RaisedError(kOverflowNumber, "CSocket.Bind", "Overflow");
    if (!LocalIP.empty()) keptIP_ = LocalIP;
    if (LocalPort > 0) keptPort_ = LocalPort;
    // No address: every local IPv4 address. A host name is looked up here,
    // once for this bind.
    const NetAddress local = NetAddress::Resolve(keptIP_.empty() ? "0.0.0.0" : keptIP_, "CSocket.Bind");
    EnsureHandle(local.Family());
    socklen_t length = 0;
    const sockaddr_storage address = local.ToSockaddr(static_cast<uint16_t>(keptPort_), length);
    // "::" takes IPv4 clients as well, whatever the system's default.
    int off = 0;
    if (local.Family() == AF_INET6) setsockopt(handle_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    // Lets a restarted gateway listen again while old connections of the port
    // linger in TIME_WAIT; a port another socket listens on stays refused.
    int on = 1;
    setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(handle_, reinterpret_cast<const sockaddr*>(&address), length) < 0)
        RaiseSystemError(errno, "CSocket.Bind");
    bound_ = true;
    ReadLocalAddress();
}

void CSocket::Listen() {
    if (!bound_) Bind(keptPort_, "");
    // The longest queue of waiting connections the system allows (five was
    // that limit under Windows Sockets 1.1); a shorter one makes clients that
    // connect in a burst wait for their connection attempts to be repeated.
    if (listen(handle_, SOMAXCONN) < 0) {
        state_ = sckError;
        RaiseSystemError(errno, "CSocket.Listen");
    }
    support_.RegisterSocket(handle_, *this, true);
    registered_ = true;
    state_ = sckListening;
}

void CSocket::Accept(int requestID) {
    DestroyQuietly();
    handle_ = requestID;
    try {
        if (fcntl(handle_, F_SETFL, fcntl(handle_, F_GETFL) | O_NONBLOCK) < 0) RaiseSystemError(errno, "CSocket.Accept");
        ReadPeerAddress();
    } catch (const RaisedError&) {
        state_ = sckError;
        DestroyQuietly();
        throw;
    }
    ReadLocalAddress();
    ReadBufferSizes();
    // Replies go out as several sends (header, blocks, end marker); without
    // this each small send after the first would wait for the peer's delayed
    // acknowledgement.
    int on = 1;
    setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    support_.RegisterSocket(handle_, *this, false);
    registered_ = true;
    state_ = sckConnected;
}

void CSocket::SendData(std::string_view data) {
    if (handle_ < 0) throw RaisedError(kWrongStateNumber, "CSocket.SendData", kWrongStateText);
    if (!sendQueue_.empty() && sendQueue_.back().size() < kJoinBelow) sendQueue_.back().append(data);
    else if (!data.empty()) sendQueue_.emplace_back(data);
    bytesToSend_ += data.size();
    SendQueued();
}

void CSocket::SendOwned(std::string&& data) {
    if (handle_ < 0) throw RaisedError(kWrongStateNumber, "CSocket.SendData", kWrongStateText);
    bytesToSend_ += data.size();
    if (!data.empty()) sendQueue_.push_back(std::move(data));
    SendQueued();
}

void CSocket::SendQueued() {
    sendPending_ = true;
    SendOutcome outcome = SendBuffered();
    if (outcome.sent > 0) NotifySendProgress(outcome);
}

CSocket::SendOutcome CSocket::SendBuffered() {
    SendOutcome outcome;
    size_t pending = BytesToSend();
    if (pending == 0) return outcome;
    iovec pieces[kGatherMost];
    size_t count = 0;
    for (auto buffer = sendQueue_.begin(); buffer != sendQueue_.end() && count < kGatherMost; ++buffer, ++count) {
        const size_t skip = count == 0 ? sendOffset_ : 0;
        pieces[count] = {buffer->data() + skip, buffer->size() - skip};
    }
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = count;
    ssize_t sent = sendmsg(handle_, &message, MSG_NOSIGNAL);
    if (sent < 0) {
        if (!WouldBlock(errno)) RaiseSystemError(errno, "CSocket.SendData");
        support_.SetWriteInterest(handle_, true);
        outcome.remaining = static_cast<int64_t>(pending);
        return outcome;
    }
    bytesToSend_ -= static_cast<size_t>(sent);
    sendOffset_ += static_cast<size_t>(sent);
    size_t largestSent = 0;
    while (!sendQueue_.empty() && sendOffset_ >= sendQueue_.front().size()) {
        sendOffset_ -= sendQueue_.front().size();
        largestSent = std::max(largestSent, sendQueue_.front().size());
        sendQueue_.pop_front();
    }
    FreedMemory::GiveBackAfter(largestSent);
    outcome.sent = sent;
    outcome.remaining = static_cast<int64_t>(pending) - sent;
    if (outcome.remaining > 0) {
        support_.SetWriteInterest(handle_, true);
        return outcome;
    }
    sendQueue_.clear();
    sendOffset_ = 0;
    support_.SetWriteInterest(handle_, false);
    support_.PostNotification(handle_, FD_WRITE);
    if (shutdownWhenSent_) ShutdownSending();
    return outcome;
}

void CSocket::SetReceiving(bool receiving) {
    if (handle_ >= 0) support_.SetReadInterest(handle_, receiving);
}

void CSocket::ShutdownSending() {
    shutdownWhenSent_ = false;
    if (shutdown(handle_, SHUT_WR) < 0) RaiseSystemError(errno, "CSocket.CloseSocket");
}

std::string CSocket::GetData(size_t maxLen) {
    if (maxLen >= receiveBuffer_.size()) {
        std::string all;
        all.swap(receiveBuffer_);
        return all;
    }
    std::string front = receiveBuffer_.substr(0, maxLen);
    receiveBuffer_.erase(0, maxLen);
    return front;
}

void CSocket::CloseSocket() {
    if (handle_ < 0) {
        state_ = sckClosed;
        return;
    }
    if (state_ == sckConnected) {
        state_ = sckClosing;
        // Bytes still queued go out first; the system is told of the end after them.
        if (BytesToSend() > 0)
            shutdownWhenSent_ = true;
        else
            ShutdownSending();
        return;
    }
    DestroySocket();
    state_ = sckClosed;
}

int64_t CSocket::RecvToBuffer() {
    size_t capacity = receiveBufferSize_ > 0 ? static_cast<size_t>(receiveBufferSize_) : kDefaultReceiveSize;
    char* scratch = support_.ReceiveScratch(capacity);
    ssize_t got = recv(handle_, scratch, capacity, 0);
    if (got < 0) {
        if (WouldBlock(errno)) return -1;
        RaiseSystemError(errno, "CSocket.RecvToBuffer");
    }
    receiveBuffer_.append(scratch, static_cast<size_t>(got));
    bytesReceived_ += got;
    return got;
}

void CSocket::DestroySocket() {
    std::string().swap(receiveBuffer_);
    sendQueue_.clear();
    sendOffset_ = 0;
    bytesToSend_ = 0;
    bound_ = false;
    sendPending_ = false;
    shutdownWhenSent_ = false;
    if (handle_ < 0) return;
    if (registered_) support_.UnregisterSocket(handle_);
    registered_ = false;
    int handle = handle_;
    handle_ = -1;
    if (close(handle) < 0) RaiseSystemError(errno, "CSocket.DestroySocket");
}

void CSocket::DestroyQuietly() {
    try {
        DestroySocket();
    } catch (const RaisedError&) {
        // The handle is released all the same; nothing is left to act on.
    }
}

void CSocket::FailWith(int32_t number, const std::string& description, const std::string& source) {
    state_ = sckError;
    DestroyQuietly();
    NotifyError(number, description, source);
}

template <typename Operation>
bool CSocket::Guarded(Operation operation) {
    try {
        operation();
        return true;
    } catch (const RaisedError& error) {
        FailWith(error.Number, error.Description, error.Source);
        return false;
    }
}

void CSocket::PostSocketEvent(int32_t notification, int32_t errorCode) {
    if (errorCode >= 1) {
        FailWith(errorCode, MSocketSupport::ErrorDescription(errorCode), std::to_string(notification));
        return;
    }
    if (handle_ < 0) return;
    switch (notification) {
        case FD_READ: HandleRead(); break;
        case FD_WRITE: HandleWrite(); break;
        case FD_ACCEPT: HandleAccept(); break;
        case FD_CLOSE: HandleClose(); break;
        default: break;
    }
}

void CSocket::HandleRead() {
    int64_t got = 0;
    if (!Guarded([&] { got = RecvToBuffer(); })) return;
    if (got > 0)
        NotifyDataArrival();
    else if (got == 0)
        HandleClose();
}

void CSocket::HandleWrite() {
    if (BytesToSend() > 0) {
        SendOutcome outcome;
        if (Guarded([&] { outcome = SendBuffered(); }) && outcome.sent > 0) NotifySendProgress(outcome);
        return;
    }
    if (!sendPending_) return;
    sendPending_ = false;
    NotifySendComplete();
}

void CSocket::HandleAccept() {
    int accepted = accept4(handle_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0) {
        // Out of descriptors, the waiting connection cannot be served: it is
        // closed rather than left to make the listener ready on every pass.
        // One that went away before it was taken leaves nothing to report.
        if (errno == EMFILE || errno == ENFILE) support_.ShedConnection(handle_);
        return;
    }
    if (callback_ == nullptr && events_ == nullptr) {
        close(accepted);
        return;
    }
    NotifyConnectionRequest(accepted);
}

void CSocket::HandleClose() {
    const Lifetime::Token alive = lifetime_.Watch();
    for (;;) {
        int64_t got = 0;
        if (!Guarded([&] { got = RecvToBuffer(); })) return;
        if (got <= 0) break;
        NotifyDataArrival();
        if (alive.Gone() || handle_ < 0) return;
    }
    bool wasClosing = state_ == sckClosing;
    if (!wasClosing) {
        state_ = sckClosing;
        try {
            SendBuffered();
        } catch (const RaisedError&) {
            // The peer has gone; what it would not take is dropped with the socket.
        }
    }
    if (!Guarded([&] { DestroySocket(); })) return;
    state_ = sckClosed;
    if (!wasClosing) NotifyClose();
}

void CSocket::NotifyClose() {
    if (callback_ != nullptr)
        callback_->OnClose(callbackIndex_);
    else if (events_ != nullptr)
        events_->OnClose();
}

void CSocket::NotifyConnectionRequest(int requestID) {
    if (callback_ != nullptr)
        callback_->OnConnectionRequest(callbackIndex_, requestID);
    else
        events_->OnConnectionRequest(requestID);
}

void CSocket::NotifyDataArrival() {
    auto bytesTotal = static_cast<int64_t>(receiveBuffer_.size());
    if (callback_ != nullptr)
        callback_->OnDataArrival(callbackIndex_, bytesTotal);
    else if (events_ != nullptr)
        events_->OnDataArrival(bytesTotal);
}

void CSocket::NotifyError(int32_t number, const std::string& description, const std::string& source) {
    bool cancelDisplay = false;
    if (callback_ != nullptr)
        callback_->OnError(callbackIndex_, number, description, 0, source, "", 0, cancelDisplay);
    else if (events_ != nullptr)
        events_->OnError(number, description, 0, source, "", 0, cancelDisplay);
}

void CSocket::NotifySendComplete() {
    if (callback_ != nullptr)
        callback_->OnSendComplete(callbackIndex_);
    else if (events_ != nullptr)
        events_->OnSendComplete();
}

void CSocket::NotifySendProgress(const SendOutcome& outcome) {
    if (callback_ != nullptr)
        callback_->OnSendProgress(callbackIndex_, outcome.sent, outcome.remaining);
    else if (events_ != nullptr)
        events_->OnSendProgress(outcome.sent, outcome.remaining);
}

}  // namespace tarn
