#include "qbo/CurlTransport.h"

#include <curl/curl.h>
#include <sys/epoll.h>

#include <stdexcept>

#include "util/StringUtil.h"

namespace tarn {

struct CurlTransport::Transfer {
    HttpResponse Response;
    bool Done = false;
    char Error[CURL_ERROR_SIZE] = {};
};

namespace {

size_t CollectBody(char* data, size_t size, size_t count, void* target) {
    static_cast<HttpResponse*>(target)->Body.append(data, size * count);
    return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* target) {
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const std::string_view name = "retry-after:";
    if (line.size() > name.size() && EqualsNoCase(line.substr(0, name.size()), name))
        static_cast<HttpResponse*>(target)->RetryAfter = std::string(TrimBlanks(line.substr(name.size())));
    return size * count;
}

CURLM* Multi(void* multi) { return static_cast<CURLM*>(multi); }

}  // namespace

CurlTransport::CurlTransport(EventLoop& loop) : loop_(loop), timer_(loop, 1000, false) {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK || (multi_ = curl_multi_init()) == nullptr)
        throw std::runtime_error("Cannot start the HTTP client");
    curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETFUNCTION, &CurlTransport::OnSocket);
    curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERFUNCTION, &CurlTransport::OnTimer);
    curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERDATA, this);
    timer_.SetHandler([this] {
        timer_.SetEnabled(false);
        Act(CURL_SOCKET_TIMEOUT, 0);
    });
}

CurlTransport::~CurlTransport() {
    *alive_ = false;
    for (auto& [easy, transfer] : running_) {
        curl_multi_remove_handle(Multi(multi_), easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(Multi(multi_));
}

int CurlTransport::OnSocket(void* /*easy*/, int fd, int what, void* self, void* /*socketData*/) {
    auto* transport = static_cast<CurlTransport*>(self);
    if (what == CURL_POLL_REMOVE) {
        if (transport->loop_.IsWatched(fd)) transport->loop_.UnwatchFd(fd);
        return 0;
    }
    uint32_t events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= EPOLLIN;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= EPOLLOUT;
    std::weak_ptr<bool> alive = transport->alive_;
    transport->loop_.WatchFd(fd, events, [transport, fd, alive](uint32_t ready) {
        if (alive.expired()) return;
        int flags = 0;
        if (ready & (EPOLLIN | EPOLLHUP)) flags |= CURL_CSELECT_IN;
        if (ready & EPOLLOUT) flags |= CURL_CSELECT_OUT;
        if (ready & EPOLLERR) flags |= CURL_CSELECT_ERR;
        transport->Act(fd, flags);
    });
    return 0;
}

int CurlTransport::OnTimer(void* /*multi*/, long timeoutMs, void* self) {
    auto* transport = static_cast<CurlTransport*>(self);
    if (timeoutMs < 0) {
        transport->timer_.SetEnabled(false);
    } else if (timeoutMs == 0) {
        // Due now: on the loop's next pass, never inside curl's own call (a
        // timer of 1 ms would add a millisecond to every request).
        transport->timer_.SetEnabled(false);
        std::weak_ptr<bool> alive = transport->alive_;
        transport->loop_.Post([transport, alive] {
            if (!alive.expired()) transport->Act(CURL_SOCKET_TIMEOUT, 0);
        });
    } else {
        transport->timer_.SetInterval(static_cast<int>(timeoutMs));
        transport->timer_.SetEnabled(true);
    }
    return 0;
}

void CurlTransport::Act(int fd, int events) {
    int running = 0;
    curl_multi_socket_action(Multi(multi_), fd, events, &running);
    Collect();
}

void CurlTransport::Collect() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi(multi_), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto found = running_.find(message->easy_handle);
        if (found == running_.end()) continue;
        Transfer& transfer = *found->second;
        if (message->data.result == CURLE_OK) {
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &transfer.Response.Status);
        } else {
            transfer.Response.Status = 0;
            const CURLcode result = message->data.result;
            transfer.Response.MayHaveArrived = result != CURLE_COULDNT_CONNECT && result != CURLE_COULDNT_RESOLVE_HOST &&
                                               result != CURLE_COULDNT_RESOLVE_PROXY;
            transfer.Response.TransportError =
                transfer.Error[0] != '\0' ? transfer.Error : curl_easy_strerror(message->data.result);
        }
        transfer.Done = true;
    }
}

HttpResponse CurlTransport::Send(const HttpRequest& request, MonoTime deadline) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        HttpResponse none;
        none.TransportError = "Cannot start an HTTP transfer";
        none.MayHaveArrived = false;
        return none;
    }
    Transfer transfer;
    curl_slist* headers = nullptr;
    for (const std::string& header : request.Headers) headers = curl_slist_append(headers, header.c_str());
    curl_easy_setopt(easy, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (request.Method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.Body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer.Response);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer.Response);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.Error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    running_[easy] = &transfer;
    curl_multi_add_handle(Multi(multi_), easy);
    loop_.RunUntil([&] { return transfer.Done || loop_.QuitRequested(); }, deadline);
    running_.erase(easy);
    curl_multi_remove_handle(Multi(multi_), easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    if (!transfer.Done) {
        transfer.Response = {};
        transfer.Response.TransportError = loop_.QuitRequested() ? "the gateway is stopping"
                                                                  : "no answer within the time allowed";
    }
    return transfer.Response;
}

}  // namespace tarn
