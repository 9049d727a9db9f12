#pragma once
#include <map>
#include <memory>

#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "qbo/HttpTransport.h"

namespace tarn {

// HTTP(S) with libcurl's multi interface on the gateway's event loop: curl's
// sockets are watched by the loop and its time-outs are the loop's timers,
// so nothing blocks; Send runs the loop (nested) until its answer is in.
// TLS certificates are checked against the system's authorities.
class CurlTransport : public HttpTransport {
public:
    explicit CurlTransport(EventLoop& loop);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    HttpResponse Send(const HttpRequest& request, MonoTime deadline) override;

private:
    struct Transfer;
    static int OnSocket(void* easy, int fd, int what, void* self, void* socketData);
    static int OnTimer(void* multi, long timeoutMs, void* self);
    void Act(int fd, int events);
    // Marks the transfers curl has finished.
    void Collect();

    EventLoop& loop_;
    void* multi_ = nullptr;
    Timer timer_;
    std::map<void*, Transfer*> running_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarn
