#include "webconnector/SoapEndpoint.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "util/StringUtil.h"

namespace tarn {

namespace {

constexpr unsigned kIdleConnectionSeconds = 120;
// The Web Connector uses one connection at a time; the limit bounds what
// bodies being read may hold (MaxBody each).
constexpr unsigned kConnectionLimit = 16;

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
                 const char* allow = "POST") {
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return queued;
}

}  // namespace

// libmicrohttpd's callbacks, with the signatures it calls.
struct SoapEndpointCallbacks {
    static MHD_Result Access(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char* /*version*/, const char* upload, size_t* uploadSize, void** slot) {
        return static_cast<SoapEndpoint*>(self)->Serve(connection, url, method, upload, uploadSize, slot) == MHD_YES
                   ? MHD_YES
                   : MHD_NO;
    }
    static void Completed(void* /*self*/, MHD_Connection* /*connection*/, void** slot,
                          MHD_RequestTerminationCode /*reason*/);
};

struct SoapEndpoint::Exchange {
    MHD_Connection* Connection = nullptr;
    std::string Body;
    bool TooLarge = false;
    bool Dispatched = false;
    bool Suspended = false;
    std::optional<std::pair<int, std::string>> Answer;
};

void SoapEndpointCallbacks::Completed(void*, MHD_Connection*, void** slot, MHD_RequestTerminationCode) {
    delete static_cast<std::shared_ptr<SoapEndpoint::Exchange>*>(*slot);
    *slot = nullptr;
}

SoapEndpoint::SoapEndpoint(EventLoop& loop, Options options, Handler handler)
    : loop_(loop), options_(std::move(options)), handler_(std::move(handler)), timer_(loop, 1000, false, [this] {
          timer_.SetEnabled(false);
          Run();
      }) {
    ListenAddress listen = Parse(options_.Address, options_.Port);
    const bool tls = !options_.CertPem.empty() || !options_.KeyPem.empty();
    unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    if (listen.v6) flags |= MHD_USE_IPv6;
    if (tls) flags |= MHD_USE_TLS;
    if (tls) {
        daemon_ = MHD_start_daemon(flags, options_.Port, nullptr, nullptr, &SoapEndpointCallbacks::Access,
                                   this, MHD_OPTION_SOCK_ADDR, &listen.storage, MHD_OPTION_NOTIFY_COMPLETED,
                                   &SoapEndpointCallbacks::Completed, this, MHD_OPTION_CONNECTION_TIMEOUT, kIdleConnectionSeconds, MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit,
                                   MHD_OPTION_HTTPS_MEM_KEY, options_.KeyPem.c_str(), MHD_OPTION_HTTPS_MEM_CERT,
                                   options_.CertPem.c_str(), MHD_OPTION_END);
    } else {
        daemon_ = MHD_start_daemon(flags, options_.Port, nullptr, nullptr, &SoapEndpointCallbacks::Access,
                                   this, MHD_OPTION_SOCK_ADDR, &listen.storage, MHD_OPTION_NOTIFY_COMPLETED,
                                   &SoapEndpointCallbacks::Completed, this, MHD_OPTION_CONNECTION_TIMEOUT, kIdleConnectionSeconds, MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit,
                                   MHD_OPTION_END);
    }
    if (daemon_ == nullptr) {
        const int error = errno;
        throw std::runtime_error("The Web Connector endpoint cannot listen on " + options_.Address + " port " +
                                 std::to_string(options_.Port) +
                                 (tls ? " (is the certificate or key unreadable or not PEM?)" : "") +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    }
    port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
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
        MHD_resume_connection(exchange->Connection);
    }
    suspended_.clear();
    MHD_run(daemon_);
    loop_.UnwatchFd(epollFd_);
    MHD_stop_daemon(daemon_);
}


int SoapEndpoint::Serve(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                        size_t* uploadSize, void** slot) {
    auto* held = static_cast<std::shared_ptr<Exchange>*>(*slot);
    if (held == nullptr) {
        auto exchange = std::make_shared<Exchange>();
        exchange->Connection = connection;
        *slot = new std::shared_ptr<Exchange>(exchange);
        // A body announced as too long is refused before it is read.
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length != nullptr && std::strtoull(length, nullptr, 10) > options_.MaxBody) {
            return Queue(connection, MHD_HTTP_CONTENT_TOO_LARGE, "The message is too large\n", kText);
        }
        return MHD_YES;
    }
    Exchange& exchange = **held;
    if (*uploadSize > 0) {
        if (!exchange.TooLarge && exchange.Body.size() + *uploadSize > options_.MaxBody) {
            exchange.TooLarge = true;
            std::string().swap(exchange.Body);
        }
        if (!exchange.TooLarge) exchange.Body.append(upload, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    if (exchange.Answer) return Queue(connection, exchange.Answer->first, exchange.Answer->second, kXml);
    if (exchange.Dispatched) return MHD_YES;
    if (options_.Path != url) return Queue(connection, MHD_HTTP_NOT_FOUND, "Not Found\n", kText);
    if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0) return ServePage(connection, method);
    if (exchange.TooLarge) return Queue(connection, MHD_HTTP_CONTENT_TOO_LARGE, "The message is too large\n", kText);
    if (stopping_) return Queue(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "The gateway is stopping\n", kText);
    exchange.Dispatched = true;
    handler_(std::move(exchange.Body), MakeRespond(*held));
    if (exchange.Answer) return Queue(connection, exchange.Answer->first, exchange.Answer->second, kXml);
    MHD_suspend_connection(connection);
    exchange.Suspended = true;
    suspended_.insert(*held);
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

SoapEndpoint::Respond SoapEndpoint::MakeRespond(const std::shared_ptr<Exchange>& exchange) {
    std::weak_ptr<Exchange> weak = exchange;
    std::weak_ptr<bool> alive = alive_;
    return [this, weak, alive](int status, std::string body) {
        std::shared_ptr<Exchange> exchange = weak.lock();
        if (!exchange || alive.expired() || exchange->Answer) return;
        exchange->Answer = std::make_pair(status, std::move(body));
        if (!exchange->Suspended) return;  // answered within the handler
        exchange->Suspended = false;
        suspended_.erase(exchange);
        MHD_resume_connection(exchange->Connection);
        Rearm();
        if (!runPosted_) {
            runPosted_ = true;
            loop_.Post([this, alive] {
                if (alive.expired()) return;
                runPosted_ = false;
                Run();
            });
        }
    };
}

void SoapEndpoint::Run() {
    MHD_run(daemon_);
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
