#include "qbosim/QboHttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "util/StringUtil.h"

namespace tarn {

namespace {

struct Exchange {
    std::string Body;
    bool TooLarge = false;
};

MHD_Result Collect(void* map, MHD_ValueKind, const char* key, const char* value) {
    if (key != nullptr) (*static_cast<std::map<std::string, std::string>*>(map))[ToLower(key)] = value ? value : "";
    return MHD_YES;
}

MHD_Result CollectArgument(void* map, MHD_ValueKind, const char* key, const char* value) {
    if (key != nullptr) (*static_cast<std::map<std::string, std::string>*>(map))[key] = value ? value : "";
    return MHD_YES;
}

MHD_Result Queue(MHD_Connection* connection, const QboService::Response& answer) {
    MHD_Response* response = MHD_create_response_from_buffer(answer.Body.size(), const_cast<char*>(answer.Body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.ContentType.c_str());
    for (const auto& [name, value] : answer.Headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.Status), response);
    MHD_destroy_response(response);
    return queued;
}

bool Loopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
}

}  // namespace

struct QboHttpServerCallbacks {
    static MHD_Result Access(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char* upload, size_t* uploadSize, void** slot) {
        return static_cast<QboHttpServer*>(self)->Serve(connection, url, method, upload, uploadSize, slot) == MHD_YES
                   ? MHD_YES
                   : MHD_NO;
    }
    static void Completed(void*, MHD_Connection*, void** slot, MHD_RequestTerminationCode) {
        delete static_cast<Exchange*>(*slot);
        *slot = nullptr;
    }
};

QboHttpServer::QboHttpServer(QboService& service, const std::string& address, uint16_t port) : service_(service) {
    sockaddr_storage listen{};
    const std::string numeric = EqualsNoCase(address, "localhost") ? "127.0.0.1" : address;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&listen);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&listen);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL;
    if (inet_pton(AF_INET, numeric.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
    } else if (inet_pton(AF_INET6, numeric.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        flags |= MHD_USE_IPv6;
    } else {
        throw std::runtime_error("qbo-serve cannot listen on \"" + address + "\": give a numeric loopback address");
    }
    if (!Loopback(listen))
        throw std::runtime_error("qbo-serve listens on loopback only (127.0.0.1 or ::1), not on " + address +
                                 ": anyone who reaches it can take a token");
    daemon_ = MHD_start_daemon(flags, port, nullptr, nullptr, &QboHttpServerCallbacks::Access, this,
                               MHD_OPTION_SOCK_ADDR, &listen, MHD_OPTION_NOTIFY_COMPLETED,
                               &QboHttpServerCallbacks::Completed, this, MHD_OPTION_CONNECTION_TIMEOUT, 120u,
                               MHD_OPTION_CONNECTION_LIMIT, 64u, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        const int error = errno;
        throw std::runtime_error("qbo-serve cannot listen on " + address + " port " + std::to_string(port) +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    }
    port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
}

QboHttpServer::~QboHttpServer() { MHD_stop_daemon(daemon_); }

int QboHttpServer::Serve(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                         size_t* uploadSize, void** slot) {
    if (*slot == nullptr) {
        *slot = new Exchange;
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length != nullptr && std::strtoull(length, nullptr, 10) > MaxBody) {
            QboService::Response refused;
            refused.Status = 413;
            refused.ContentType = "text/plain; charset=utf-8";
            refused.Body = "The request body is too large\n";
            return Queue(connection, refused);
        }
        return MHD_YES;
    }
    Exchange& exchange = *static_cast<Exchange*>(*slot);
    if (*uploadSize > 0) {
        if (exchange.Body.size() + *uploadSize > MaxBody) exchange.TooLarge = true;
        if (!exchange.TooLarge) exchange.Body.append(upload, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    if (exchange.TooLarge) {
        QboService::Response refused;
        refused.Status = 413;
        refused.ContentType = "text/plain; charset=utf-8";
        refused.Body = "The request body is too large\n";
        return Queue(connection, refused);
    }
    QboService::Request request;
    request.Method = method;
    request.Path = url;
    request.Body = std::move(exchange.Body);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &Collect, &request.Headers);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CollectArgument, &request.Query);
    return Queue(connection, service_.Handle(request));
}

}  // namespace tarn
