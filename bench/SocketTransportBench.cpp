// The socket transport's speed and size. Requests per second of 1 and 50
// clients with SocketInterval 0, each client sending its next request as soon
// as its reply is complete, against the gateway's socket protocol (over the
// socket server, with a dispatcher that answers at once with the request
// text) and, beside it, a minimal server written here that speaks the same
// framing on the same loop with plain non-blocking descriptors; the ratio of
// the two is the protocol's cost. Then the time to send one 50 MB reply to a
// client that reads as fast as it can, and the memory the gateway holds for
// 1,000 idle connections.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/MainFields.h"
#include "net/CSocketServer.h"
#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "transport/SocketCodec.h"
#include "transport/SocketTransport.h"
#include "qblink/Request.h"
#include "transport/TransportHost.h"
#include "LoopbackConnect.h"

namespace {

using tarn::SocketCodec;

const std::string kRequest =
    "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"stopOnError\">\r\n"
    "<CustomerQueryRq requestID=\"1\">\r\n<FullName>Acme Ltd</FullName>\r\n</CustomerQueryRq>\r\n</QBXMLMsgsRq>\r\n"
    "</QBXML>\r\n";

// The dispatcher of the benchmark: answers with the request text, or with a
// fixed response when one is set.
class EchoHost : public tarn::TransportHost {
public:
    void AddStatus(const std::string&) override {}
    void WriteCommLog(const std::string&) override {}
    void WriteStatusFile(const std::string&) override {}
    float ProcessRequest(tarn::Request& request, std::string& sOutXML) override {
        sOutXML = Response.empty() ? request.Text : Response;
        return 0;
    }
    bool RequestInProgress() const override { return false; }

    std::string Response;
};

// A client on the loop that sends its next request as soon as its reply has
// arrived whole (its end marker), counting the replies.
class EagerClient {
public:
    EagerClient(tarn::EventLoop& loop, int port, int64_t& answered) : loop_(loop), answered_(answered) {
        fd_ = tarn::bench::ConnectLoopback(port);
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        loop_.WatchFd(fd_, EPOLLIN, [this](uint32_t) { Read(); });
    }
    ~EagerClient() {
        loop_.UnwatchFd(fd_);
        close(fd_);
    }
    void SendRequest() { send(fd_, request_.data(), request_.size(), MSG_NOSIGNAL); }

private:
    void Read() {
        char buffer[65536];
        ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        if (buffer[got - 1] != SocketCodec::EndMarker) return;
        ++answered_;
        SendRequest();
    }

    tarn::EventLoop& loop_;
    int64_t& answered_;
    int fd_ = -1;
    const std::string request_ = kRequest + SocketCodec::EndMarker;
};

// The least a server speaking this framing must do: accept, collect each
// connection's bytes up to the end marker and write the framed echo.
class MinimalFramingServer {
public:
    explicit MinimalFramingServer(tarn::EventLoop& loop) : loop_(loop) {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listen_, 128);
        socklen_t length = sizeof address;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        loop_.WatchFd(listen_, EPOLLIN, [this](uint32_t) { Accept(); });
    }
    ~MinimalFramingServer() {
        for (auto& [fd, pending] : connections_) {
            loop_.UnwatchFd(fd);
            close(fd);
        }
        loop_.UnwatchFd(listen_);
        close(listen_);
    }
    int Port() const { return port_; }

private:
    void Accept() {
        int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connections_[fd];
        loop_.WatchFd(fd, EPOLLIN, [this, fd](uint32_t) { Read(fd); });
    }
    void Read(int fd) {
        char buffer[65536];
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        std::string& pending = connections_[fd];
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find(SocketCodec::EndMarker)) != std::string::npos;) {
            std::string reply = SocketCodec::Header(end) + SocketCodec::Block(std::string_view(pending).substr(0, end)) +
                                SocketCodec::EndMarker;
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            pending.erase(0, end + 1);
        }
    }

    tarn::EventLoop& loop_;
    int listen_ = -1;
    int port_ = 0;
    std::unordered_map<int, std::string> connections_;
};

// The gateway's socket transport over its socket server, answering at once.
class GatewaySide {
public:
    explicit GatewaySide(tarn::EventLoop& loop) : loop_(loop) {
        fields.BlockSize = 10000;
        fields.SocketInterval = 0;
        oSocketServer = std::make_unique<tarn::CSocketServer>(loop, &transport.ServerEvents());
        transport.StartAfresh();
        oSocketServer->StartServer(0, "127.0.0.1");
    }
    int Port() const { return oSocketServer->ServerPort(); }

    tarn::EventLoop& loop_;
    tarn::MainFields fields;
    EchoHost host;
    std::unique_ptr<tarn::CSocketServer> oSocketServer;
    tarn::Timer tmrSocketProcess{loop_, 100, true, [this] { transport.tmrSocketProcess_Timer(); }};
    tarn::SocketTransport transport{fields, loop_, host, oSocketServer, tmrSocketProcess};
};

// Each iteration: every client has one more reply.
template <typename Server>
void BM_RequestsPerSecond(benchmark::State& state) {
    tarn::EventLoop loop;
    Server server(loop);
    int64_t answered = 0;
    std::vector<std::unique_ptr<EagerClient>> clients;
    for (int64_t i = 0; i < state.range(0); ++i)
        clients.push_back(std::make_unique<EagerClient>(loop, server.Port(), answered));
    loop.RunFor(std::chrono::milliseconds(20));  // every connection accepted
    for (auto& client : clients) client->SendRequest();
    for (auto _ : state) {
        const int64_t target = answered + state.range(0);
        loop.RunUntil([&] { return answered >= target; });
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_RequestsPerSecond, GatewaySide)->Arg(1)->Arg(50)->UseRealTime();
BENCHMARK_TEMPLATE(BM_RequestsPerSecond, MinimalFramingServer)->Arg(1)->Arg(50)->UseRealTime();

// A response of 50 MB in lines of 100 characters, read by a client thread
// with blocking receives as fast as it can.
void BM_FiftyMegabyteReply(benchmark::State& state) {
    tarn::EventLoop loop;
    GatewaySide gateway(loop);
    const std::string line = std::string(98, 'x') + "\r\n";
    for (size_t size = 0; size < 50u * 1024 * 1024; size += line.size()) gateway.host.Response += line;
    const size_t expected = std::to_string(gateway.host.Response.size() + 2).size() + 1 +
                            gateway.host.Response.size() / line.size() * (line.size() - 1) + 1;
    for (auto _ : state) {
        int fd = tarn::bench::ConnectLoopback(gateway.Port());
        std::atomic<bool> done{false};
        std::chrono::steady_clock::duration took{};
        std::thread reader([&] {
            const std::string request = "Rq" + std::string(1, SocketCodec::EndMarker);
            const auto start = std::chrono::steady_clock::now();
            send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            std::vector<char> buffer(1 << 20);
            size_t total = 0;
            while (total < expected) {
                ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
                if (got <= 0) break;
                total += static_cast<size_t>(got);
            }
            took = std::chrono::steady_clock::now() - start;
            done = true;
        });
        loop.RunUntil([&] { return done.load(); }, loop.GetClock().Monotonic() + std::chrono::seconds(60));
        reader.join();
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        close(fd);
        loop.RunFor(std::chrono::milliseconds(5));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected));
}
BENCHMARK(BM_FiftyMegabyteReply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

size_t HeapInUse() { return mallinfo2().uordblks; }

// Memory held by the gateway for 1,000 connections that are open and idle.
void BM_IdleConnectionsMemory(benchmark::State& state) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 2500 && limit.rlim_max >= 2500) {
        limit.rlim_cur = 2500;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    for (auto _ : state) {
        tarn::EventLoop loop;
        GatewaySide gateway(loop);
        loop.RunFor(std::chrono::milliseconds(5));
        std::vector<int> clients;
        const size_t before = HeapInUse();
        for (int i = 0; i < 1000; ++i) {
            clients.push_back(tarn::bench::ConnectLoopback(gateway.Port()));
            if (i % 50 == 49) loop.RunFor(std::chrono::milliseconds(1));
        }
        loop.RunUntil([&] { return gateway.oSocketServer->ConnectionCount() >= 1000; },
                      loop.GetClock().Monotonic() + std::chrono::seconds(10));
        const size_t after = HeapInUse();
        state.counters["connections"] = static_cast<double>(gateway.oSocketServer->ConnectionCount());
        state.counters["heap_bytes"] = static_cast<double>(after - before);
        state.counters["heap_bytes_per_connection"] = static_cast<double>(after - before) / 1000.0;
        for (int fd : clients) close(fd);
    }
}
BENCHMARK(BM_IdleConnectionsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
