// The socket server on its own, beneath any protocol: echo round trips of one
// client, a 50 MB send to a client that reads as fast as it can, and the heap
// held per idle connection. Each client runs on a thread of its own with
// plain blocking calls; the server runs on the event loop of the main thread.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/CSocketServer.h"
#include "net/CSocketServerEvents.h"
#include "platform/EventLoop.h"
#include "LoopbackConnect.h"

namespace {

bool ReceiveExactly(int fd, size_t size) {
    std::vector<char> buffer(1 << 16);
    for (size_t got = 0; got < size;) {
        ssize_t n = recv(fd, buffer.data(), std::min(buffer.size(), size - got), 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Sends back whatever a connection receives.
class Echo : public tarn::CSocketServerEvents {
public:
    explicit Echo(tarn::CSocketServer& server) : server_(server) {}
    void DataArrival(int16_t SckIndex, const std::string& Data, int64_t, const std::string&,
                     const std::string&) override {
        server_.SendData(Data, SckIndex);
    }

private:
    tarn::CSocketServer& server_;
};

// Counts the connections opened.
class Opened : public tarn::CSocketServerEvents {
public:
    int count = 0;
    int16_t last = 0;
    void SocketOpened(int16_t SckIndex, int32_t, const std::string&, const std::string&) override {
        ++count;
        last = SckIndex;
    }
};

void RunUntil(tarn::EventLoop& loop, const std::atomic<bool>& done) {
    loop.RunUntil([&] { return done.load(); });
}

void BM_EchoRoundTrips(benchmark::State& state) {
    constexpr int kRoundTrips = 1000;
    tarn::EventLoop loop;
    tarn::CSocketServer server(loop);
    Echo echo(server);
    server.SetEvents(&echo);
    server.StartServer(0, "127.0.0.1");
    const std::string message(state.range(0), 'm');
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread client([&] {
            int fd = tarn::bench::ConnectLoopback(server.ServerPort());
            for (int i = 0; i < kRoundTrips && fd >= 0; ++i) {
                if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0) break;
                if (!ReceiveExactly(fd, message.size())) break;
            }
            close(fd);
            done = true;
        });
        RunUntil(loop, done);
        client.join();
    }
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
}
BENCHMARK(BM_EchoRoundTrips)->Arg(100)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Send50MegabytesToAFastReader(benchmark::State& state) {
    constexpr size_t kSize = 50u << 20;
    const std::string reply(kSize, 'r');
    tarn::EventLoop loop;
    Opened opened;
    tarn::CSocketServer server(loop, &opened);
    server.StartServer(0, "127.0.0.1");
    for (auto _ : state) {
        std::atomic<bool> done{false};
        int before = opened.count;
        std::thread client([&] {
            int fd = tarn::bench::ConnectLoopback(server.ServerPort());
            ReceiveExactly(fd, kSize);
            close(fd);
            done = true;
        });
        loop.RunUntil([&] { return opened.count > before; });
        server.SendData(reply, opened.last);
        RunUntil(loop, done);
        client.join();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Send50MegabytesToAFastReader)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HeapPerIdleConnection(benchmark::State& state) {
    constexpr int kConnections = 1000;
    for (auto _ : state) {
        tarn::EventLoop loop;
        Opened opened;
        tarn::CSocketServer server(loop, &opened);
        server.StartServer(0, "127.0.0.1");
        size_t heapBefore = mallinfo2().uordblks;
        std::vector<int> fds;
        std::atomic<bool> connected{false};
        std::thread client([&] {
            for (int i = 0; i < kConnections; ++i) fds.push_back(tarn::bench::ConnectLoopback(server.ServerPort()));
            connected = true;
        });
        loop.RunUntil([&] { return connected.load() && opened.count == kConnections; });
        client.join();
        state.counters["bytes_per_connection"] =
            static_cast<double>(mallinfo2().uordblks - heapBefore) / kConnections;
        for (int fd : fds) close(fd);
    }
}
BENCHMARK(BM_HeapPerIdleConnection)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
