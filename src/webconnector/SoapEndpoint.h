#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/EventLoop.h"
#include "platform/Timer.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace tarn {

// The HTTP(S) side of the Web Connector's endpoint, on libmicrohttpd driven by
// the program's event loop: the daemon's epoll descriptor is watched by the
// loop and its time-outs are a loop timer, so every call is handled on the
// loop's thread. One path takes POST bodies of at most MaxBody bytes; other
// paths answer 404, a longer body 413. A GET (or HEAD) of the path answers
// the page Pages gives (its support page, "?wsdl" its WSDL); other methods,
// and GET without Pages, answer 405. The handler answers
// each body through its Respond, at once or later: until then the connection
// is suspended (a held call), and the loop serves everything else.
class SoapEndpoint {
public:
    using Respond = std::function<void(int httpStatus, std::string body)>;
    using Handler = std::function<void(std::string body, Respond respond)>;
    struct Page {
        std::string ContentType;
        std::string Body;
    };
    // The page of a GET; `wsdl`: the query asks for the WSDL ("?wsdl").
    using Pages = std::function<Page(bool wsdl)>;

    struct Options {
        std::string Address;  // numeric IPv4 or IPv6, or localhost
        uint16_t Port = 0;    // 0: a free port
        std::string Path;
        std::string CertPem;  // with KeyPem: HTTPS
        std::string KeyPem;
        size_t MaxBody = 0;
        Pages GetPages;  // empty: GET answers 405
    };

    // Listens at once; throws std::runtime_error with a text for the
    // operator when it cannot.
    SoapEndpoint(EventLoop& loop, Options options, Handler handler);
    // Answers held calls with 503 and stops listening.
    ~SoapEndpoint();
    SoapEndpoint(const SoapEndpoint&) = delete;
    SoapEndpoint& operator=(const SoapEndpoint&) = delete;

    uint16_t Port() const { return port_; }

private:
    struct Exchange;
    friend struct SoapEndpointCallbacks;

    int Serve(MHD_Connection* connection, const char* url, const char* method, const char* upload,
              size_t* uploadSize, void** slot);
    // A request of the path by another method than POST.
    int ServePage(MHD_Connection* connection, const char* method);
    Respond MakeRespond(const std::shared_ptr<Exchange>& exchange);
    void Run();
    void Rearm();

    EventLoop& loop_;
    Options options_;
    Handler handler_;
    MHD_Daemon* daemon_ = nullptr;
    int epollFd_ = -1;
    uint16_t port_ = 0;
    Timer timer_;
    bool runPosted_ = false;
    bool stopping_ = false;  // calls that come in while stopping are not handled
    std::set<std::shared_ptr<Exchange>> suspended_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // lent as weak to posted calls
};

}  // namespace tarn
