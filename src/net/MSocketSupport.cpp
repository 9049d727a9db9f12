#include "net/MSocketSupport.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "net/CSocket.h"
#include "platform/EventLoop.h"

namespace tarn {

namespace {

struct ErrorText {
    int32_t number;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {10004, "Interrupted function call."},
    {10013, "Permission denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Resource temporarily unavailable."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on nonsocket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection on reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection closed by Remote server."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send after socket shutdown."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10067, "Too many processes."},
    {10091, "Network subsystem is unavailable."},
    {10092, "Winsock.dll version out of range."},
    {10093, "Successful WSAStartup not yet performed."},
    {10101, "Graceful shutdown in progress."},
    {10107, "System call failure."},
    {10109, "Class type not found."},
    {11001, "Host not found."},
    {11002, "Nonauthoritative host not found."},
    {11003, "This is a nonrecoverable error."},
    {11004, "Valid name, no data record of requested type."},
};

// Windows Sockets numbers its errors 10000 plus the BSD errno of the same
// meaning; Linux numbers them differently, so each is mapped by name.
struct ErrnoNumber {
    int errnoValue;
    int32_t number;
};

constexpr ErrnoNumber kErrnoNumbers[] = {
    {EINTR, 10004},           {EACCES, 10013},        {EPERM, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},        {EMFILE, 10024},
    {ENFILE, 10024},          {EWOULDBLOCK, 10035},   {EINPROGRESS, 10036},
    {EALREADY, 10037},        {ENOTSOCK, 10038},      {EBADF, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},      {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},      {EPFNOSUPPORT, 10046},  {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},     {ENETRESET, 10052},     {ECONNABORTED, 10053},
    {ECONNRESET, 10054},      {ENOBUFS, 10055},       {ENOMEM, 10055},
    {EISCONN, 10056},         {ENOTCONN, 10057},      {ESHUTDOWN, 10058},
    {EPIPE, 10058},           {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061},
    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},
};

constexpr int32_t kSystemCallFailure = 10107;

}  // namespace

MSocketSupport::MSocketSupport(EventLoop& loop) : loop_(loop), spareHandle_(open("/dev/null", O_RDONLY | O_CLOEXEC)) {}

MSocketSupport::~MSocketSupport() {
    for (const auto& [handle, registration] : registry_) loop_.UnwatchFd(handle);
    if (spareHandle_ >= 0) close(spareHandle_);
}

void MSocketSupport::RegisterSocket(int handle, CSocket& socket, bool listening) {
    uint64_t serial = nextSerial_++;
    registry_[handle] = Registration{&socket, serial, listening};
    uint32_t events = listening ? EPOLLIN : (EPOLLIN | EPOLLRDHUP);
    loop_.WatchFd(handle, events, [this, handle, serial](uint32_t ready) { Route(handle, serial, ready); });
}

void MSocketSupport::UnregisterSocket(int handle) {
    if (registry_.erase(handle) != 0) loop_.UnwatchFd(handle);
}

uint32_t MSocketSupport::Interest(const Registration& registration) {
    if (registration.listening) return EPOLLIN;
    uint32_t events = registration.reading ? (EPOLLIN | EPOLLRDHUP) : 0;
    return registration.writing ? (events | EPOLLOUT) : events;
}

void MSocketSupport::SetWriteInterest(int handle, bool wanted) {
    auto found = registry_.find(handle);
    if (found == registry_.end()) return;
    found->second.writing = wanted;
    loop_.ModifyFd(handle, Interest(found->second));
}

void MSocketSupport::SetReadInterest(int handle, bool wanted) {
    auto found = registry_.find(handle);
    if (found == registry_.end() || found->second.reading == wanted) return;
    found->second.reading = wanted;
    loop_.ModifyFd(handle, Interest(found->second));
}

void MSocketSupport::PostNotification(int handle, int32_t notification) {
    auto found = registry_.find(handle);
    if (found == registry_.end()) return;
    uint64_t serial = found->second.serial;
    lifetime_.Post(loop_, [this, handle, serial, notification] { Deliver(handle, serial, notification, 0); });
}

void MSocketSupport::ShedConnection(int listenHandle) {
    if (spareHandle_ < 0) return;
    close(spareHandle_);
    int shed = accept4(listenHandle, nullptr, nullptr, SOCK_CLOEXEC);
    if (shed >= 0) close(shed);
    spareHandle_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

char* MSocketSupport::ReceiveScratch(size_t size) {
    if (scratch_.size() < size) scratch_.resize(size);
    return scratch_.data();
}

bool MSocketSupport::Owns(int handle, uint64_t serial) const {
    auto found = registry_.find(handle);
    return found != registry_.end() && found->second.serial == serial;
}

bool MSocketSupport::Deliver(int handle, uint64_t serial, int32_t notification, int32_t errorCode) {
    if (!Owns(handle, serial)) return false;
    const Lifetime::Token alive = lifetime_.Watch();
    registry_.at(handle).socket->PostSocketEvent(notification, errorCode);
    return !alive.Gone() && Owns(handle, serial);
}

void MSocketSupport::Route(int handle, uint64_t serial, uint32_t events) {
    auto found = registry_.find(handle);
    if (found == registry_.end() || found->second.serial != serial) return;
    bool listening = found->second.listening;
    if (events & EPOLLERR) {
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            Deliver(handle, serial, listening ? CSocket::FD_ACCEPT : CSocket::FD_CLOSE, ErrorNumberFromErrno(error));
            return;
        }
    }
    if (listening) {
        if (events & EPOLLIN) Deliver(handle, serial, CSocket::FD_ACCEPT, 0);
        return;
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) {
        bool peerClosed = (events & (EPOLLRDHUP | EPOLLHUP)) != 0;
        if (!Deliver(handle, serial, peerClosed ? CSocket::FD_CLOSE : CSocket::FD_READ, 0)) return;
    }
    if (events & EPOLLOUT) Deliver(handle, serial, CSocket::FD_WRITE, 0);
}

int32_t MSocketSupport::ErrorNumberFromErrno(int errnoValue) {
    auto found = std::find_if(std::begin(kErrnoNumbers), std::end(kErrnoNumbers),
                              [errnoValue](const ErrnoNumber& entry) { return entry.errnoValue == errnoValue; });
    return found == std::end(kErrnoNumbers) ? kSystemCallFailure : found->number;
}

std::string MSocketSupport::ErrorDescription(int32_t number) {
    auto found = std::find_if(std::begin(kErrorTexts), std::end(kErrorTexts),
                              [number](const ErrorText& entry) { return entry.number == number; });
    return found == std::end(kErrorTexts) ? "Unknown error." : found->text;
}

}  // namespace tarn
