#pragma once
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarn::test {

// A small HTTP server on 127.0.0.1 (a free port) with a thread of its own,
// for tests of the HTTP client and the OAuth exchange: each request goes
// to `Handle`, which gives the status, body and extra headers.
class TestHttpServer {
public:
    struct Reply {
        unsigned Status = 200;
        std::string Body;
        std::vector<std::pair<std::string, std::string>> Headers;
        std::chrono::milliseconds Delay{0};
    };
    struct Seen {
        std::string Method;
        std::string Url;  // path and query as sent
        std::string Body;
        std::string Authorization;
    };
    using Handler = std::function<Reply(const Seen&)>;

    explicit TestHttpServer(Handler handler) : handler_(std::move(handler)) {
        daemon_ = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD, 0, nullptr,
                                   nullptr, &TestHttpServer::Answer, this, MHD_OPTION_SOCK_ADDR, Loopback(),
                                   MHD_OPTION_END);
        if (daemon_ == nullptr) throw std::runtime_error("cannot start the test HTTP server");
        port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
    }
    ~TestHttpServer() { MHD_stop_daemon(daemon_); }

    uint16_t Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<Seen> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    struct Upload {
        std::string Body;
    };

    static sockaddr* Loopback() {
        static sockaddr_in address = [] {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            return a;
        }();
        return reinterpret_cast<sockaddr*>(&address);
    }

    static MHD_Result Answer(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char* /*version*/, const char* data, size_t* size, void** state) {
        auto* server = static_cast<TestHttpServer*>(self);
        if (*state == nullptr) {
            *state = new Upload;
            return MHD_YES;
        }
        auto* upload = static_cast<Upload*>(*state);
        if (*size != 0) {
            upload->Body.append(data, *size);
            *size = 0;
            return MHD_YES;
        }
        Seen seen{method, url, upload->Body, ""};
        delete upload;
        *state = nullptr;
        MHD_get_connection_values(
            connection, MHD_GET_ARGUMENT_KIND,
            [](void* target, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
                auto* text = static_cast<std::string*>(target);
                *text += (text->find('?') == std::string::npos ? "?" : "&") + std::string(key) + "=" + (value ? value : "");
                return MHD_YES;
            },
            &seen.Url);
        if (const char* auth = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Authorization"))
            seen.Authorization = auth;
        {
            std::lock_guard<std::mutex> lock(server->mutex_);
            server->seen_.push_back(seen);
        }
        const Reply reply = server->handler_(seen);
        if (reply.Delay.count() > 0) std::this_thread::sleep_for(reply.Delay);
        MHD_Response* response =
            MHD_create_response_from_buffer(reply.Body.size(), const_cast<char*>(reply.Body.data()), MHD_RESPMEM_MUST_COPY);
        for (const auto& [name, value] : reply.Headers) MHD_add_response_header(response, name.c_str(), value.c_str());
        const MHD_Result result = MHD_queue_response(connection, reply.Status, response);
        MHD_destroy_response(response);
        return result;
    }

    Handler handler_;
    MHD_Daemon* daemon_ = nullptr;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

}  // namespace tarn::test
