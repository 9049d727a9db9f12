// Time from the close of a request file in the process folder to the
// appearance of its whole response file in the response folder, through the
// folder transport on the real event loop and clock. The dispatcher answers
// at once with a customer-add response of QuickBooks' size, so the figures
// are the transport's own: the change notification, listing, reading,
// deleting, laying out and renaming into place. Reported as median and 99th
// percentile over 1,000 files, dropped one at a time and all at once.
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFields.h"
#include "platform/EventLoop.h"
#include "platform/FileList.h"
#include "platform/Timer.h"
#include "transport/FolderTransport.h"
#include "transport/TransportHost.h"
#include "transport/clsWatchFolder.h"
#include "ui/UiPorts.h"

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;
constexpr int kFiles = 1000;

const char* const kRequest =
    "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"stopOnError\">\r\n"
    "<CustomerAddRq requestID=\"1\">\r\n<CustomerAdd>\r\n<Name>Acme Ltd</Name>\r\n</CustomerAdd>\r\n"
    "</CustomerAddRq>\r\n</QBXMLMsgsRq>\r\n</QBXML>\r\n";
const char* const kResponse =
    "<?xml version=\"1.0\" ?>\r\n<QBXML>\r\n<QBXMLMsgsRs>\r\n<CustomerAddRs requestID=\"1\" statusCode=\"0\" "
    "statusSeverity=\"Info\" statusMessage=\"Status OK\">\r\n<CustomerRet>\r\n<ListID>80000001-1197303312</ListID>\r\n"
    "<TimeCreated>2007-12-10T10:35:12-08:00</TimeCreated>\r\n<TimeModified>2007-12-10T10:35:12-08:00</TimeModified>\r\n"
    "<EditSequence>1197303312</EditSequence>\r\n<Name>Acme Ltd</Name>\r\n<FullName>Acme Ltd</FullName>\r\n"
    "<IsActive>true</IsActive>\r\n<Sublevel>0</Sublevel>\r\n<Balance>0.00</Balance>\r\n"
    "<TotalBalance>0.00</TotalBalance>\r\n<JobStatus>None</JobStatus>\r\n</CustomerRet>\r\n</CustomerAddRs>\r\n"
    "</QBXMLMsgsRs>\r\n</QBXML>\r\n";

class InstantHost : public tarn::TransportHost {
public:
    void AddStatus(const std::string&) override {}
    void WriteCommLog(const std::string&) override {}
    void WriteStatusFile(const std::string&) override {}
    float ProcessRequest(std::string&, std::string& sOutXML) override {
        sOutXML = kResponse;
        return 0;
    }
    bool RequestInProgress() const override { return false; }
};

class SilentPorts : public tarn::UiPorts {
public:
    tarn::MsgAnswer MessageBox(const std::string&, tarn::MsgButtons, const std::string&) override {
        return tarn::MsgAnswer::OK;
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string& d) override {
        return d;
    }
    std::optional<std::string> OpenFileDialog(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void SetClipboard(const std::string&) override {}
    void ShowTextWindow(const std::string&, const std::string&) override {}
};

// Notes, on a thread of its own, when each response file is renamed into
// place in the response folder.
class ArrivalClock {
public:
    explicit ArrivalClock(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
        thread_ = std::thread([this] { Run(); });
    }
    ~ArrivalClock() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int Count() const { return count_; }
    SteadyTime At(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        return arrived_.at(name);
    }

private:
    void Run() {
        alignas(inotify_event) char buffer[64 * 1024];
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 10) <= 0) continue;
            ssize_t got = read(fd_, buffer, sizeof buffer);
            SteadyTime now = std::chrono::steady_clock::now();
            for (ssize_t at = 0; at > -1 && at < got;) {
                auto* event = reinterpret_cast<inotify_event*>(buffer + at);
                std::string name = event->len ? event->name : "";
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".trn") == 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    arrived_.emplace(name, now);
                    ++count_;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<int> count_{0};
    std::mutex mutex_;
    std::map<std::string, SteadyTime> arrived_;
    std::thread thread_;
};

// The folder transport running on its own loop in a fresh pair of folders.
struct Gateway {
    Gateway() {
        char pattern[] = "/tmp/tarn-bench-XXXXXX";
        root = mkdtemp(pattern);
        fields.ProcessPath = root + "/Process";
        fields.ResponsePath = root + "/Response";
        transport.PrepareStart();
        loop.RunUntil([this] { return fields.WatchStarted; });
    }
    ~Gateway() { std::filesystem::remove_all(root); }

    std::string root;
    tarn::EventLoop loop;
    SilentPorts ui;
    InstantHost host;
    tarn::MainFields fields;
    tarn::FileList processList;
    std::unique_ptr<tarn::clsWatchFolder> watcher;
    tarn::Timer tmrProcess{loop, 100, false, [this] { transport.tmrProcess_Timer(); }};
    // Wakes the loop now and then, so the waits below notice arrivals.
    tarn::Timer heartbeat{loop, 1, true, [] {}};
    tarn::FolderTransport transport{fields, loop, ui, host, tmrProcess, watcher, processList};
};

std::string Name(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "R%05d.trn", index);
    return name;
}

SteadyTime DropRequest(const Gateway& gateway, int index) {
    std::ofstream(gateway.fields.ProcessPath + "/" + Name(index), std::ios::binary) << kRequest;
    return std::chrono::steady_clock::now();
}

void Report(benchmark::State& state, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}

void BM_FolderRequestOneAtATime(benchmark::State& state) {
    for (auto _ : state) {
        Gateway gateway;
        ArrivalClock arrivals(gateway.fields.ResponsePath);
        std::vector<double> micros;
        for (int i = 0; i < kFiles; ++i) {
            SteadyTime closed = DropRequest(gateway, i);
            gateway.loop.RunUntil([&] { return arrivals.Count() > i; });
            micros.push_back(std::chrono::duration<double, std::micro>(arrivals.At(Name(i)) - closed).count());
        }
        Report(state, micros);
    }
}

void BM_FolderRequestsAllAtOnce(benchmark::State& state) {
    for (auto _ : state) {
        Gateway gateway;
        ArrivalClock arrivals(gateway.fields.ResponsePath);
        std::vector<SteadyTime> closed;
        for (int i = 0; i < kFiles; ++i) closed.push_back(DropRequest(gateway, i));
        gateway.loop.RunUntil([&] { return arrivals.Count() >= kFiles; });
        std::vector<double> micros;
        for (int i = 0; i < kFiles; ++i)
            micros.push_back(std::chrono::duration<double, std::micro>(arrivals.At(Name(i)) - closed[i]).count());
        Report(state, micros);
    }
}

BENCHMARK(BM_FolderRequestOneAtATime)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FolderRequestsAllAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
