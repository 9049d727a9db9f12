#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/EventLoop.h"
#include "platform/Timer.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace tarn {

// The HTTP(S) side of the Web Connector's endpoint, on libmicrohttpd driven by
// the program's event loop: the daemon's epoll descriptor is watched by the
// loop and its time-outs are a loop timer, so every call is handled on the
// loop's thread. One path takes POST bodies; other paths answer 404, a
// longer body 413, a request with two different lengths 400 (and its
// connection is closed). A GET (or HEAD) of the path answers the page Pages
// gives (its support page, "?wsdl" its WSDL); other methods, and GET without
// Pages, answer 405. The handler answers each body through its Respond, at
// once or later: until then the connection is suspended (a held call), and
// the loop serves everything else.
//
// Against peers that do not play fair:
// - a body holds at most SmallBody bytes, unless MayGrow accepts its first
//   SmallBody bytes: then up to MaxBody, and one such body at a time;
// - a connection must deliver a request's header within HeaderTime of its
//   start or of its previous answer, and a body at MinBodyRate bytes a second
//   once HeaderTime has passed, or it is closed;
// - at most PerPeerLimit connections from one address, ConnectionLimit in all;
//   a closed connection's place is free at once, a held one's included.
class SoapEndpoint {
public:
    struct Exchange;

    // The answer path of one call, copyable. Calling it after the first time,
    // or after the endpoint went, does nothing.
    class Respond {
    public:
        Respond() = default;
        void operator()(int httpStatus, std::string body) const;
        // Whether the call's connection is still open (asked of the socket now).
        bool Open() const;
        // `lost` runs on a later pass if the connection closes before this
        // call's answer went out whole (for a held call: as soon as it closes).
        void OnLost(std::function<void()> lost) const;
        // The peer's address, numeric ("" once the endpoint is gone).
        std::string Peer() const;

    private:
        friend class SoapEndpoint;
        Respond(SoapEndpoint* endpoint, std::weak_ptr<Exchange> exchange, std::weak_ptr<bool> alive)
            : endpoint_(endpoint), exchange_(std::move(exchange)), alive_(std::move(alive)) {}
        SoapEndpoint* endpoint_ = nullptr;
        std::weak_ptr<Exchange> exchange_;
        std::weak_ptr<bool> alive_;
    };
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
        std::string CertPem;  // with KeyPem: HTTPS, TLS 1.2 and 1.3 only
        std::string KeyPem;
        size_t MaxBody = 0;
        Pages GetPages;  // empty: GET answers 405
        size_t SmallBody = 65536;
        std::function<bool(std::string_view head)> MayGrow;
        // Whether MayGrow could accept a body now; without it a body
        // announced past MaxBody is refused before it is read.
        std::function<bool()> LargeExpected;
        // A body MayGrow accepted went past MaxBody: it is refused unread.
        std::function<void(std::string_view head)> TooLarge;
        std::chrono::milliseconds HeaderTime{10000};
        size_t MinBodyRate = 4096;
        unsigned ConnectionLimit = 256;
        unsigned PerPeerLimit = 8;
        // false: no listening socket; connections come through AddConnection.
        bool Listen = true;
    };

    // The GnuTLS priorities of HTTPS: TLS 1.2 and 1.3, no suite with SHA-1's MAC.
    static constexpr const char* TlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-SHA1";

    // Listens at once; throws std::runtime_error with a text for the
    // operator when it cannot.
    SoapEndpoint(EventLoop& loop, Options options, Handler handler);
    // Answers held calls with 503 and stops listening.
    ~SoapEndpoint();
    SoapEndpoint(const SoapEndpoint&) = delete;
    SoapEndpoint& operator=(const SoapEndpoint&) = delete;

    uint16_t Port() const { return port_; }
    // Serves a connected socket as if accepted from 127.0.0.1 (it is closed
    // by the endpoint); false when it could not be taken.
    bool AddConnection(int fd);
    // Connections open now.
    size_t Connections() const { return connections_.size(); }

private:
    struct ConnectionState;
    friend struct SoapEndpointCallbacks;

    int Serve(MHD_Connection* connection, const char* url, const char* method, const char* upload,
              size_t* uploadSize, void** slot);
    int Begin(MHD_Connection* connection, void** slot);
    // A request of the path by another method than POST.
    int ServePage(MHD_Connection* connection, const char* method);
    void Take(Exchange& exchange, const char* upload, size_t size);
    void Suspend(const std::shared_ptr<Exchange>& exchange);
    void Answer(const std::shared_ptr<Exchange>& exchange, int status, std::string body);
    void PeerClosed(const std::shared_ptr<Exchange>& exchange);
    void Lose(const std::shared_ptr<Exchange>& exchange);
    void Finished(Exchange& exchange, bool whole);
    void ConnectionStarted(MHD_Connection* connection, void** context);
    void ConnectionClosed(void** context);
    // Closes connections whose header or body comes too slowly.
    void Sweep();
    void Run();
    void PostRun();
    void Rearm();
    MonoTime Now() const { return loop_.GetClock().Monotonic(); }

    EventLoop& loop_;
    Options options_;
    Handler handler_;
    MHD_Daemon* daemon_ = nullptr;
    int epollFd_ = -1;
    uint16_t port_ = 0;
    Timer timer_;
    Timer sweep_;
    bool runPosted_ = false;
    bool stopping_ = false;  // calls that come in while stopping are not handled
    bool large_ = false;     // a body past SmallBody is being read
    std::set<std::shared_ptr<Exchange>> suspended_;
    std::set<ConnectionState*> connections_;
    bool closedInRun_ = false;  // a connection closed while the daemon ran
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // lent as weak to posted calls
};

}  // namespace tarn
