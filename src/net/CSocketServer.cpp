#include "net/CSocketServer.h"

#include <unistd.h>

#include <algorithm>

#include "net/CSocket.h"
#include "net/CSocketListen.h"
#include "net/CSocketServerEvents.h"
#include "util/RaisedError.h"

namespace tarn {

namespace {

// Raises nothing; stands in while no owner listens.
CSocketServerEvents& Silent() {
    static CSocketServerEvents silent;
    return silent;
}

}  // namespace

CSocketServer::CSocketServer(EventLoop& loop, CSocketServerEvents* events, int32_t highestIndex)
    : support_(loop),
      events_(events),
      highestIndex_(std::clamp<int32_t>(highestIndex, 1, kHighestIndex)),
      oListen_(NewListener()),
      table_(1) {}

CSocketServer::~CSocketServer() {
    events_ = nullptr;
    StopServer();
}

bool CSocketServer::StartServer(int32_t Port, const std::string& IP) {
    if (!oListen_) oListen_ = NewListener();
    oListen_->StopListen();
    serverStarted_ = oListen_->StartListen(Port, IP);
    return serverStarted_;
}

std::optional<RaisedError> CSocketServer::StartError() const {
    return oListen_ ? oListen_->StartError() : std::nullopt;
}

void CSocketServer::StopServer() {
    StopListening();
    CloseAllSockets();
    state_ = "Closed";
    serverStarted_ = false;
    Events().ServerStopped();
}

void CSocketServer::StopListening() {
    if (!oListen_) return;
    oListen_->StopListen();
    // Kept until the next stop, so a listener whose own event led here is
    // not destroyed under it.
    retiredListen_ = std::move(oListen_);
}

size_t CSocketServer::BytesToSend(int16_t SckIndex) const {
    const CSocket* connection = Connection(SckIndex);
    return connection != nullptr ? connection->BytesToSend() : 0;
}

void CSocketServer::SetReceiving(int16_t SckIndex, bool receiving) {
    if (CSocket* connection = Connection(SckIndex)) connection->SetReceiving(receiving);
}

bool CSocketServer::SendsPending() const {
    for (const auto& connection : table_) {
        if (connection && connection->BytesToSend() > 0) return true;
    }
    return false;
}

std::unique_ptr<CSocketListen> CSocketServer::NewListener() {
    CSocketListenEvents& listenerEvents = *this;
    return std::make_unique<CSocketListen>(support_, listenerEvents);
}

CSocketServerEvents& CSocketServer::Events() const { return events_ != nullptr ? *events_ : Silent(); }

CSocket* CSocketServer::Connection(int16_t SckIndex) const {
    if (SckIndex < 1 || static_cast<size_t>(SckIndex) >= table_.size()) return nullptr;
    return table_[static_cast<size_t>(SckIndex)].get();
}

CSocket& CSocketServer::ConnectionOrFail(int16_t SckIndex) const {
    CSocket* socket = Connection(SckIndex);
    if (socket == nullptr) throw RaisedError(CSocket::kWrongStateNumber, "CSocket.SendData", CSocket::kWrongStateText);
    return *socket;
}

void CSocketServer::SendData(const std::string& Data, int16_t SckIndex) { ConnectionOrFail(SckIndex).SendData(Data); }

void CSocketServer::SendOwned(std::string&& Data, int16_t SckIndex) {
    ConnectionOrFail(SckIndex).SendOwned(std::move(Data));
}

void CSocketServer::SendString(const std::string& Data, int16_t SckIndex) {
    ConnectionOrFail(SckIndex).SendString(Data);
}

void CSocketServer::BroadcastData(const std::string& Data) {
    for (size_t i = 1; i < table_.size(); ++i)
        if (table_[i]) SendData(Data, static_cast<int16_t>(i));
}

void CSocketServer::CloseSocket(int16_t SckIndex) {
    CSocket* socket = Connection(SckIndex);
    if (socket == nullptr) return;
    try {
        socket->CloseSocket();
    } catch (const RaisedError&) {
        // The connection is ending anyway; its peer's close or an error follows.
    }
}

void CSocketServer::CloseAllSockets() {
    std::vector<std::unique_ptr<CSocket>> closing;
    closing.swap(table_);
    table_.resize(1);
    for (auto& socket : closing) {
        if (!socket) continue;
        try {
            socket->CloseSocket();
        } catch (const RaisedError&) {
            // Released below all the same.
        }
        socket->SetCallback(0, nullptr);
        socket.reset();
    }
}

std::string CSocketServer::GetRemoteHost(int16_t SckIndex) const {
    CSocket* socket = Connection(SckIndex);
    return socket != nullptr ? socket->RemoteHost() : std::string();
}

std::string CSocketServer::GetRemoteIP(int16_t SckIndex) const {
    CSocket* socket = Connection(SckIndex);
    return socket != nullptr ? socket->RemoteHostIP() : std::string();
}

int64_t CSocketServer::GetBytesReceived(int16_t SckIndex) const {
    CSocket* socket = Connection(SckIndex);
    return socket != nullptr ? socket->BytesReceived() : 0;
}

int16_t CSocketServer::GetState(int16_t SckIndex) const {
    CSocket* socket = Connection(SckIndex);
    return socket != nullptr ? socket->State() : static_cast<int16_t>(CSocket::sckClosed);
}

int32_t CSocketServer::ServerPort() const { return oListen_ ? oListen_->ServerPort() : 0; }

std::string CSocketServer::ServerIP() const { return oListen_ ? oListen_->ServerIP() : std::string(); }

int16_t CSocketServer::FreeIndex() {
    for (size_t i = 1; i < table_.size(); ++i) {
        CSocket* socket = table_[i].get();
        if (socket == nullptr) return static_cast<int16_t>(i);
        if (socket->State() == CSocket::sckClosed || socket->State() == CSocket::sckError) {
            socket->SetCallback(0, nullptr);
            table_[i].reset();
            return static_cast<int16_t>(i);
        }
    }
    if (static_cast<int32_t>(table_.size()) > highestIndex_) return 0;
    table_.emplace_back();
    return static_cast<int16_t>(table_.size() - 1);
}

bool CSocketServer::ConnectionRequest(int SocketHandle, int32_t LocalPort, const std::string& RemoteIP,
                                      const std::string& RemoteHost) {
    (void)LocalPort, (void)RemoteIP, (void)RemoteHost;
    auto socket = std::make_unique<CSocket>(support_);
    try {
        socket->Accept(SocketHandle);
    } catch (const RaisedError&) {
        return true;  // the peer went away before it was taken; the handle is closed
    }
    int32_t port = socket->LocalPort();
    std::string peer = socket->RemoteHostIP();
    CSocketServerEvents& events = Events();
    if (!allowed_.Allows(peer)) {
        socket.reset();
        events.ConnectionNotAllowed(port, peer);
        return true;
    }
    int16_t index = FreeIndex();
    if (index == 0) {
        socket.reset();
        events.ConnectionRefused(port, peer, peer);
        return true;
    }
    socket->SetCallback(index, this);
    table_[static_cast<size_t>(index)] = std::move(socket);
    events.SocketOpened(index, port, peer, peer);
    return true;
}

void CSocketServer::OnDataArrival(int16_t SckIndex, int64_t bytesTotal) {
    CSocket* socket = Connection(SckIndex);
    if (socket == nullptr) return;
    std::string data = socket->GetData(static_cast<size_t>(bytesTotal));
    std::string peer = socket->RemoteHostIP();
    Events().DataArrival(SckIndex, data, bytesTotal, peer, peer);
}

void CSocketServer::OnClose(int16_t SckIndex) {
    CSocket* socket = Connection(SckIndex);
    if (socket == nullptr) return;
    int32_t port = socket->LocalPort();
    std::string peer = socket->RemoteHostIP();
    Events().SocketClosed(SckIndex, port, peer, peer);
}

void CSocketServer::OnError(int16_t SckIndex, int32_t Number, const std::string& Description, int32_t Scode,
                            const std::string& source, const std::string& HelpFile, int32_t HelpContext,
                            bool& CancelDisplay) {
    (void)HelpFile, (void)HelpContext, (void)CancelDisplay;
    Events().Error(SckIndex, Number, Description, Scode, source);
}

void CSocketServer::OnConnect(int16_t SckIndex) { (void)SckIndex; }

void CSocketServer::OnConnectionRequest(int16_t SckIndex, int requestID) {
    (void)SckIndex;
    close(requestID);
}

void CSocketServer::OnSendComplete(int16_t SckIndex) { (void)SckIndex; }

void CSocketServer::OnSendProgress(int16_t SckIndex, int64_t bytesSent, int64_t bytesRemaining) {
    (void)SckIndex, (void)bytesSent, (void)bytesRemaining;
}

void CSocketServer::Error(int32_t Number, const std::string& Description, int32_t Scode, const std::string& source) {
    Events().Error(0, Number, Description, Scode, source);
    CloseAllSockets();
}

void CSocketServer::ServerListening(bool listening) {
    CSocketServerEvents& events = Events();
    if (listening)
        events.ServerStarted();
    else
        events.ServerStopped();
}

void CSocketServer::OnClose() { CloseAllSockets(); }

void CSocketServer::StartFailed() { Events().StartFailed(); }

}  // namespace tarn
