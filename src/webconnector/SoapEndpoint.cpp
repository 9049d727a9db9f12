#include "webconnector/SoapEndpoint.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "util/StringUtil.h"

namespace tarn {

namespace {

// A connection that is neither reading nor writing: the header and body
// limits catch a slow peer long before this.
constexpr unsigned kIdleConnectionSeconds = 60;

struct ListenAddress {
    sockaddr_storage storage{};
    bool v6 = false;
};

ListenAddress Parse(const std::string& address, uint16_t port) {
    ListenAddress listen;
    const std::string numeric = EqualsNoCase(address, "localhost") ? "127.0.0.1" : address;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&listen.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&listen.storage);
    if (inet_pton(AF_INET, numeric.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
    } else if (inet_pton(AF_INET6, numeric.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        listen.v6 = true;
    } else {
        throw std::runtime_error("The Web Connector endpoint cannot listen on \"" + address +
                                 "\": [WebConnector] Address must be a numeric IP address");
    }
    return listen;
}

constexpr const char* kXml = "text/xml; charset=utf-8";
constexpr const char* kText = "text/plain; charset=utf-8";

MHD_Result Queue(MHD_Connection* connection, int status, const std::string& body, const char* contentType,
                 const char* allow = "POST", bool close = false) {
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return queued;
}

std::string PeerText(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) return "";
    char text[INET6_ADDRSTRLEN] = "";
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &v6, text, sizeof text);
        }
    }
    return text;
}

// The Content-Length headers of a request: a request carrying two that
// differ, one that is no number, or one beside Transfer-Encoding, could be
// read as different requests by the peers on its way (request smuggling).
struct LengthHeaders {
    std::vector<std::string> Lengths;
    bool Chunked = false;

    static MHD_Result Visit(void* self, MHD_ValueKind, const char* key, const char* value) {
        auto* headers = static_cast<LengthHeaders*>(self);
        if (EqualsNoCase(key, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
            headers->Lengths.emplace_back(TrimBlanks(value != nullptr ? value : ""));
        } else if (EqualsNoCase(key, MHD_HTTP_HEADER_TRANSFER_ENCODING)) {
            headers->Chunked = true;
        }
        return MHD_YES;
    }

    bool Ambiguous() const {
        if (Lengths.empty()) return false;
        if (Chunked) return true;
        for (const std::string& length : Lengths) {
            if (length != Lengths.front()) return true;
            if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos) return true;
        }
        return false;
    }
};

bool SocketOpen(int fd) {
    if (fd < 0) return false;
    pollfd probe{fd, POLLRDHUP, 0};
    if (poll(&probe, 1, 0) < 0) return true;
    return (probe.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

}  // namespace

// One TCP connection of the daemon: where it is in its current request, for
// the header and body limits.
struct SoapEndpoint::ConnectionState {
    enum class Phase { Header, Body, Handling };
    int Fd = -1;
    Phase Now = Phase::Header;
    MonoTime Since{};  // of the phase
    size_t BodyBytes = 0;
    bool ShutDown = false;
};

struct SoapEndpoint::Exchange {
    MHD_Connection* Connection = nullptr;
    ConnectionState* Link = nullptr;
    std::string Peer;
    std::string Body;
    size_t Announced = 0;   // its Content-Length
    bool Large = false;     // may grow past SmallBody
    bool Decided = false;   // whether it may has been asked
    bool TooLarge = false;
    bool Dispatched = false;
    bool Suspended = false;
    bool Lost = false;
    std::function<void()> OnLost;
    std::optional<std::pair<int, std::string>> Answer;
};

// libmicrohttpd's callbacks, with the signatures it calls.
struct SoapEndpointCallbacks {
    static MHD_Result Access(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char* /*version*/, const char* upload, size_t* uploadSize, void** slot) {
        return static_cast<SoapEndpoint*>(self)->Serve(connection, url, method, upload, uploadSize, slot) == MHD_YES
                   ? MHD_YES
                   : MHD_NO;
    }
    static void Completed(void* self, MHD_Connection* /*connection*/, void** slot, MHD_RequestTerminationCode reason) {
        auto* held = static_cast<std::shared_ptr<SoapEndpoint::Exchange>*>(*slot);
        if (held == nullptr) return;
        static_cast<SoapEndpoint*>(self)->Finished(**held, reason == MHD_REQUEST_TERMINATED_COMPLETED_OK);
        delete held;
        *slot = nullptr;
    }
    static void Connection(void* self, MHD_Connection* connection, void** context, MHD_ConnectionNotificationCode code) {
        auto* endpoint = static_cast<SoapEndpoint*>(self);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            endpoint->ConnectionStarted(connection, context);
        } else {
            endpoint->ConnectionClosed(context);
        }
    }
};

void SoapEndpoint::Respond::operator()(int httpStatus, std::string body) const {
    std::shared_ptr<Exchange> exchange = exchange_.lock();
    if (!exchange || alive_.expired()) return;
    endpoint_->Answer(exchange, httpStatus, std::move(body));
}

bool SoapEndpoint::Respond::Open() const {
    std::shared_ptr<Exchange> exchange = exchange_.lock();
    if (!exchange || alive_.expired() || exchange->Lost || exchange->Link == nullptr) return false;
    return SocketOpen(exchange->Link->Fd);
}

void SoapEndpoint::Respond::OnLost(std::function<void()> lost) const {
    std::shared_ptr<Exchange> exchange = exchange_.lock();
    if (!exchange || alive_.expired()) return;
    exchange->OnLost = std::move(lost);
    if (exchange->Lost) {
        exchange->Lost = false;
        endpoint_->Lose(exchange);
    }
}

std::string SoapEndpoint::Respond::Peer() const {
    std::shared_ptr<Exchange> exchange = exchange_.lock();
    return exchange && !alive_.expired() ? exchange->Peer : std::string();
}

SoapEndpoint::SoapEndpoint(EventLoop& loop, Options options, Handler handler)
    : loop_(loop), options_(std::move(options)), handler_(std::move(handler)),
      timer_(loop, 1000, false,
             [this] {
                 timer_.SetEnabled(false);
                 Run();
             }),
      sweep_(loop, static_cast<int>(std::clamp<int64_t>(options_.HeaderTime.count() / 4, 10, 250)), false,
             [this] { Sweep(); }) {
    const bool tls = !options_.CertPem.empty() || !options_.KeyPem.empty();
    std::optional<ListenAddress> listen;
    if (options_.Listen) listen = Parse(options_.Address, options_.Port);
    unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    if (listen && listen->v6) flags |= MHD_USE_IPv6;
    if (!listen) flags |= MHD_USE_NO_LISTEN_SOCKET;
    if (tls) flags |= MHD_USE_TLS;
    std::vector<MHD_OptionItem> items{
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&SoapEndpointCallbacks::Completed), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&SoapEndpointCallbacks::Connection), this},
        {MHD_OPTION_CONNECTION_TIMEOUT, kIdleConnectionSeconds, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, options_.ConnectionLimit, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, options_.PerPeerLimit, nullptr},
    };
    if (listen) items.push_back({MHD_OPTION_SOCK_ADDR, 0, &listen->storage});
    if (tls) {
        items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(options_.KeyPem.c_str())});
        items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(options_.CertPem.c_str())});
        items.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(TlsPriorities)});
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});
    daemon_ = MHD_start_daemon(flags, options_.Port, nullptr, nullptr, &SoapEndpointCallbacks::Access, this,
                               MHD_OPTION_ARRAY, items.data(), MHD_OPTION_END);
    if (daemon_ == nullptr) {
        const int error = errno;
        throw std::runtime_error("The Web Connector endpoint cannot listen on " + options_.Address + " port " +
                                 std::to_string(options_.Port) +
                                 (tls ? " (is the certificate or key unreadable or not PEM?)" : "") +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    }
    if (listen) port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
    epollFd_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD)->epoll_fd;
    loop_.WatchFd(epollFd_, EPOLLIN, [this](uint32_t) { Run(); });
    Rearm();
}

SoapEndpoint::~SoapEndpoint() {
    alive_.reset();
    stopping_ = true;
    for (const std::shared_ptr<Exchange>& exchange : suspended_) {
        exchange->Answer = std::make_pair(MHD_HTTP_SERVICE_UNAVAILABLE, std::string("The gateway is stopping\n"));
        exchange->Suspended = false;
        if (exchange->Link != nullptr) loop_.UnwatchFd(exchange->Link->Fd);
        MHD_resume_connection(exchange->Connection);
    }
    suspended_.clear();
    MHD_run(daemon_);
    loop_.UnwatchFd(epollFd_);
    MHD_stop_daemon(daemon_);
}

bool SoapEndpoint::AddConnection(int fd) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = MHD_add_connection(daemon_, fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == MHD_YES;
    PostRun();
    return taken;
}

void SoapEndpoint::ConnectionStarted(MHD_Connection* connection, void** context) {
    auto* state = new ConnectionState();
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    state->Fd = info != nullptr ? info->connect_fd : -1;
    state->Since = Now();
    *context = state;
    connections_.insert(state);
    sweep_.SetEnabled(true);
}

void SoapEndpoint::ConnectionClosed(void** context) {
    auto* state = static_cast<ConnectionState*>(*context);
    if (state == nullptr) return;
    connections_.erase(state);
    delete state;
    *context = nullptr;
    closedInRun_ = true;
}

int SoapEndpoint::Begin(MHD_Connection* connection, void** slot) {
    auto exchange = std::make_shared<Exchange>();
    exchange->Connection = connection;
    exchange->Peer = PeerText(connection);
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    exchange->Link = info != nullptr ? static_cast<ConnectionState*>(info->socket_context) : nullptr;
    if (exchange->Link != nullptr) {
        exchange->Link->Now = ConnectionState::Phase::Body;
        exchange->Link->Since = Now();
        exchange->Link->BodyBytes = 0;
    }
    *slot = new std::shared_ptr<Exchange>(exchange);
    LengthHeaders headers;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &LengthHeaders::Visit, &headers);
    if (headers.Ambiguous())
        return Queue(connection, MHD_HTTP_BAD_REQUEST, "The request's length is ambiguous\n", kText, "POST", true);
    // A body announced as too long is refused before it is read, but for
    // its head: TooLarge tells of one that MayGrow vouches for.
    if (!headers.Lengths.empty()) exchange->Announced = std::strtoull(headers.Lengths.front().c_str(), nullptr, 10);
    if (exchange->Announced > options_.MaxBody &&
        !(options_.TooLarge && options_.LargeExpected && options_.LargeExpected()))
        return Queue(connection, MHD_HTTP_CONTENT_TOO_LARGE, "The message is too large\n", kText);
    return MHD_YES;
}

void SoapEndpoint::Take(Exchange& exchange, const char* upload, size_t size) {
    if (exchange.Link != nullptr) exchange.Link->BodyBytes += size;
    if (exchange.TooLarge) return;
    const size_t small = std::min(options_.SmallBody, options_.MaxBody);
    const size_t total = exchange.Body.size() + size;
    const auto head = [&] {
        std::string first = exchange.Body.substr(0, small);
        first.append(upload, std::min(size, small - first.size()));
        return first;
    };
    if (!exchange.Decided && total > small) {
        // Past SmallBody only a body its first bytes vouch for goes on, and
        // only one at a time.
        exchange.Decided = true;
        exchange.Large = !large_ && options_.MayGrow && options_.MayGrow(head());
        if (exchange.Large) large_ = true;
        // Read into one buffer of the announced size, not one doubled past it.
        if (exchange.Large && exchange.Announced <= options_.MaxBody) exchange.Body.reserve(exchange.Announced);
    }
    const bool announcedTooLarge = exchange.Decided && exchange.Announced > options_.MaxBody;
    if (!announcedTooLarge && total <= (exchange.Large ? options_.MaxBody : small)) {
        exchange.Body.append(upload, size);
        return;
    }
    if (exchange.Large && options_.TooLarge) options_.TooLarge(head());
    exchange.TooLarge = true;
    std::string().swap(exchange.Body);
}

int SoapEndpoint::Serve(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                        size_t* uploadSize, void** slot) {
    auto* held = static_cast<std::shared_ptr<Exchange>*>(*slot);
    if (held == nullptr) return Begin(connection, slot);
    Exchange& exchange = **held;
    if (*uploadSize > 0) {
        Take(exchange, upload, *uploadSize);
        *uploadSize = 0;
        // The rest of a body refused is read and dropped, and answered 413
        // at its end; one announced past MaxBody that nobody vouches for is
        // not read on: its connection closes.
        if (exchange.TooLarge && !exchange.Large && exchange.Announced > options_.MaxBody) return MHD_NO;
        return MHD_YES;
    }
    if (exchange.Link != nullptr) exchange.Link->Now = ConnectionState::Phase::Handling;
    if (exchange.Answer) return Queue(connection, exchange.Answer->first, exchange.Answer->second, kXml);
    if (exchange.Dispatched) return MHD_YES;
    if (options_.Path != url) return Queue(connection, MHD_HTTP_NOT_FOUND, "Not Found\n", kText);
    if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0) return ServePage(connection, method);
    if (exchange.TooLarge) return Queue(connection, MHD_HTTP_CONTENT_TOO_LARGE, "The message is too large\n", kText);
    if (stopping_) return Queue(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "The gateway is stopping\n", kText);
    exchange.Dispatched = true;
    handler_(std::move(exchange.Body), Respond(this, *held, alive_));
    if (exchange.Answer) return Queue(connection, exchange.Answer->first, exchange.Answer->second, kXml);
    Suspend(*held);
    return MHD_YES;
}

int SoapEndpoint::ServePage(MHD_Connection* connection, const char* method) {
    const bool get = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 || std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
    if (!get || !options_.GetPages)
        return Queue(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Only POST is served here\n", kText,
                     options_.GetPages ? "GET, HEAD, POST" : "POST");
    bool wsdl = false;
    for (const char* key : {"wsdl", "WSDL"})
        wsdl = wsdl || MHD_lookup_connection_value_n(connection, MHD_GET_ARGUMENT_KIND, key, std::strlen(key), nullptr,
                                                     nullptr) == MHD_YES;
    const Page page = options_.GetPages(wsdl);
    return Queue(connection, MHD_HTTP_OK, page.Body, page.ContentType.c_str());
}

void SoapEndpoint::Suspend(const std::shared_ptr<Exchange>& exchange) {
    MHD_suspend_connection(exchange->Connection);
    exchange->Suspended = true;
    suspended_.insert(exchange);
    // The daemon does not look at a suspended connection: the loop watches
    // it for its peer's close, so a held call whose client went is noticed
    // at once and its place freed.
    if (exchange->Link != nullptr && exchange->Link->Fd >= 0) {
        std::weak_ptr<Exchange> weak = exchange;
        loop_.WatchFd(exchange->Link->Fd, EPOLLRDHUP, [this, weak](uint32_t) {
            if (std::shared_ptr<Exchange> closed = weak.lock()) PeerClosed(closed);
        });
    }
}

void SoapEndpoint::Answer(const std::shared_ptr<Exchange>& exchange, int status, std::string body) {
    if (exchange->Answer) return;
    exchange->Answer = std::make_pair(status, std::move(body));
    if (!exchange->Suspended) return;  // answered within the handler
    exchange->Suspended = false;
    suspended_.erase(exchange);
    if (exchange->Link != nullptr) {
        loop_.UnwatchFd(exchange->Link->Fd);
        if (!SocketOpen(exchange->Link->Fd)) Lose(exchange);
    }
    MHD_resume_connection(exchange->Connection);
    Rearm();
    PostRun();
}

void SoapEndpoint::PeerClosed(const std::shared_ptr<Exchange>& exchange) {
    if (!exchange->Suspended) return;
    Lose(exchange);
    exchange->Answer = std::make_pair(MHD_HTTP_SERVICE_UNAVAILABLE, std::string("The connection closed\n"));
    exchange->Suspended = false;
    suspended_.erase(exchange);
    if (exchange->Link != nullptr) {
        loop_.UnwatchFd(exchange->Link->Fd);
        shutdown(exchange->Link->Fd, SHUT_RDWR);
    }
    MHD_resume_connection(exchange->Connection);
    Rearm();
    PostRun();
}

void SoapEndpoint::Lose(const std::shared_ptr<Exchange>& exchange) {
    if (exchange->Lost) return;
    exchange->Lost = true;
    if (!exchange->OnLost) return;
    std::function<void()> lost = std::move(exchange->OnLost);
    exchange->OnLost = nullptr;
    std::weak_ptr<bool> alive = alive_;
    loop_.Post([alive, lost = std::move(lost)] {
        if (!alive.expired()) lost();
    });
}

void SoapEndpoint::Finished(Exchange& exchange, bool whole) {
    if (exchange.Large) {
        large_ = false;
        // A large body's memory goes back to the system, not only to the heap.
        loop_.Post([] { malloc_trim(0); });
    }
    if (exchange.Link != nullptr) {
        exchange.Link->Now = ConnectionState::Phase::Header;
        exchange.Link->Since = Now();
        exchange.Link = nullptr;
        sweep_.SetEnabled(true);
    }
    if (exchange.Answer && !whole && !exchange.Lost) {
        exchange.Lost = true;
        if (exchange.OnLost) {
            std::weak_ptr<bool> alive = alive_;
            loop_.Post([alive, lost = std::move(exchange.OnLost)] {
                if (!alive.expired()) lost();
            });
        }
    }
}

void SoapEndpoint::Sweep() {
    const MonoTime now = Now();
    bool watching = false;
    for (ConnectionState* state : connections_) {
        if (state->ShutDown || state->Now == ConnectionState::Phase::Handling || state->Fd < 0) continue;
        watching = true;
        // At its connection limit the daemon can miss the close of a
        // connection that waits for its header; closing it here shows it.
        bool close = !SocketOpen(state->Fd);
        const auto waited = now - state->Since;
        if (!close && waited > options_.HeaderTime) {
            close = state->Now == ConnectionState::Phase::Header;
            if (state->Now == ConnectionState::Phase::Body) {
                const double seconds = std::chrono::duration<double>(waited).count();
                close = static_cast<double>(state->BodyBytes) < seconds * static_cast<double>(options_.MinBodyRate);
            }
        }
        if (!close) continue;
        // The daemon sees the end of the stream and closes the connection.
        state->ShutDown = true;
        shutdown(state->Fd, SHUT_RDWR);
        PostRun();
    }
    if (!watching) sweep_.SetEnabled(false);
}

void SoapEndpoint::PostRun() {
    if (runPosted_) return;
    runPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    loop_.Post([this, alive] {
        if (alive.expired()) return;
        runPosted_ = false;
        Run();
    });
}

void SoapEndpoint::Run() {
    closedInRun_ = false;
    MHD_run(daemon_);
    // A connection that closed may have left the daemon at its connection
    // limit, with the listening socket out of its event set: only another
    // pass puts it back, and nothing else would wake the daemon for it.
    if (closedInRun_) PostRun();
    Rearm();
}

void SoapEndpoint::Rearm() {
    MHD_UNSIGNED_LONG_LONG due = 0;
    if (MHD_get_timeout(daemon_, &due) != MHD_YES) {
        timer_.SetEnabled(false);
        return;
    }
    timer_.SetInterval(static_cast<int>(std::clamp<MHD_UNSIGNED_LONG_LONG>(due, 1, 60000)));
    timer_.SetEnabled(true);
}

}  // namespace tarn
