// Time from the close of a request file in the process folder to the
// appearance of its whole response file in the response folder. Reported as
// median and 99th percentile over 1,000 files, dropped one at a time and all
// at once, for two set-ups:
// - Transport: the folder transport in this process on the real event loop
//   and clock, with a dispatcher that answers at once with a customer-add
//   response of QuickBooks' size: the transport's own cost (notification,
//   listing, reading, deleting, laying out, renaming into place);
// - Gateway: the tarn-server program beside this benchmark, on its built-in
//   QuickBooks stand-in, answering a host query per file.
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFields.h"
#include "platform/EventLoop.h"
#include "platform/FileList.h"
#include "platform/Timer.h"
#include "transport/FolderTransport.h"
#include "qblink/Request.h"
#include "transport/TransportHost.h"
#include "transport/clsWatchFolder.h"
#include "ui/UiPorts.h"

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;
constexpr int kFiles = 1000;

constexpr const char* kRequest =
    "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"stopOnError\">\r\n"
    "<CustomerAddRq requestID=\"1\">\r\n<CustomerAdd>\r\n<Name>Acme Ltd</Name>\r\n</CustomerAdd>\r\n"
    "</CustomerAddRq>\r\n</QBXMLMsgsRq>\r\n</QBXML>\r\n";
constexpr const char* kResponse =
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
    float ProcessRequest(tarn::Request&, std::string& sOutXML) override {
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

std::string ScratchRoot() {
    char pattern[] = "/tmp/tarn-bench-XXXXXX";
    return mkdtemp(pattern);
}

// The folder transport running on its own loop in a fresh pair of folders.
struct InProcessTransport {
    static constexpr const char* Request = kRequest;

    InProcessTransport() : root(ScratchRoot()) {
        fields.ProcessPath = root + "/Process";
        fields.ResponsePath = root + "/Response";
        fields.StatePath = root + "/State";
        // The transport's own cost, without the wait that orders files dropped together.
        fields.FolderQuietTime = 0;
        transport.PrepareStart();
        loop.RunUntil([this] { return fields.WatchStarted; });
    }
    ~InProcessTransport() { std::filesystem::remove_all(root); }
    std::string ProcessPath() const { return fields.ProcessPath; }
    std::string ResponsePath() const { return fields.ResponsePath; }
    void ServeUntil(const std::function<bool()>& done) { loop.RunUntil(done); }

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

// The tarn-server program of this build, type OpenInsight, on its stand-in
// with a fresh company file.
struct GatewayProgram {
    static constexpr const char* Request =
        "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"stopOnError\">\r\n"
        "<HostQueryRq requestID=\"1\"/>\r\n</QBXMLMsgsRq>\r\n</QBXML>\r\n";

    GatewayProgram() : root(ScratchRoot()) {
        const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
        for (const char* sub : {"/Process", "/Response", "/History", "/runtime", "/config"})
            std::filesystem::create_directories(root + sub);
        std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
        if (std::system((folder + "/tarn-qbsim create " + root + "/company.qbw >/dev/null").c_str()) != 0)
            throw std::runtime_error("tarn-qbsim create failed");
        std::ofstream(root + "/trn.ini") << "[General]\r\nProcessPath=" << root << "/Process\r\nResponsePath=" << root
                                         << "/Response\r\nHistPath=" << root << "/History\r\nStatusPath=" << root
                                         << "\r\nHistory=0\r\n[Quickbooks]\r\nFileName=" << root
                                         << "/company.qbw\r\n[Communication]\r\nType=4\r\n";
        std::string program = folder + "/tarn-server", ini = root + "/trn.ini", out = root + "/out.txt";
        std::string runtime = "XDG_RUNTIME_DIR=" + root + "/runtime", config = "XDG_CONFIG_HOME=" + root + "/config";
        char* argv[] = {program.data(), const_cast<char*>("-ini"), ini.data(), nullptr};
        char* envp[] = {runtime.data(), config.data(), nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp) != 0)
            throw std::runtime_error("cannot start " + program);
        posix_spawn_file_actions_destroy(&files);
        ServeUntil([&] {
            std::ifstream in(out);
            return std::string(std::istreambuf_iterator<char>(in), {}).find("Watching Folder: ") != std::string::npos;
        });
    }
    ~GatewayProgram() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::filesystem::remove_all(root);
    }
    std::string ProcessPath() const { return root + "/Process"; }
    std::string ResponsePath() const { return root + "/Response"; }
    // The program serves by itself; this process only waits, a minute at most.
    void ServeUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("tarn-server did not answer");
            poll(nullptr, 0, 1);
        }
    }

    std::string root;
    pid_t pid = 0;
};

std::string Name(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "R%05d.trn", index);
    return name;
}

template <typename Rig>
SteadyTime DropRequest(const Rig& rig, int index) {
    std::ofstream(rig.ProcessPath() + "/" + Name(index), std::ios::binary) << Rig::Request;
    return std::chrono::steady_clock::now();
}

// Median, 99th percentile and maximum of the times from each file's close
// to its response's arrival.
void Report(benchmark::State& state, ArrivalClock& arrivals, const std::vector<SteadyTime>& closed) {
    std::vector<double> micros;
    for (size_t i = 0; i < closed.size(); ++i)
        micros.push_back(
            std::chrono::duration<double, std::micro>(arrivals.At(Name(static_cast<int>(i))) - closed[i]).count());
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}

// Each file is dropped once the answer to the one before it has arrived.
template <typename Rig>
void BM_FolderRequestOneAtATime(benchmark::State& state) {
    for (auto _ : state) {
        Rig rig;
        ArrivalClock arrivals(rig.ResponsePath());
        std::vector<SteadyTime> closed;
        for (int i = 0; i < kFiles; ++i) {
            closed.push_back(DropRequest(rig, i));
            rig.ServeUntil([&] { return arrivals.Count() > i; });
        }
        Report(state, arrivals, closed);
    }
}

// All 1,000 files are dropped in a row, as fast as they can be written.
template <typename Rig>
void BM_FolderRequestsAllAtOnce(benchmark::State& state) {
    for (auto _ : state) {
        Rig rig;
        ArrivalClock arrivals(rig.ResponsePath());
        std::vector<SteadyTime> closed;
        for (int i = 0; i < kFiles; ++i) closed.push_back(DropRequest(rig, i));
        rig.ServeUntil([&] { return arrivals.Count() >= kFiles; });
        Report(state, arrivals, closed);
    }
}

#define FOLDER_BENCHMARK(function, name) \
    BENCHMARK(function)->Name(name)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()
FOLDER_BENCHMARK(BM_FolderRequestOneAtATime<InProcessTransport>, "Transport/OneAtATime");
FOLDER_BENCHMARK(BM_FolderRequestsAllAtOnce<InProcessTransport>, "Transport/AllAtOnce");
FOLDER_BENCHMARK(BM_FolderRequestOneAtATime<GatewayProgram>, "Gateway/OneAtATime");
FOLDER_BENCHMARK(BM_FolderRequestsAllAtOnce<GatewayProgram>, "Gateway/AllAtOnce");

}  // namespace

BENCHMARK_MAIN();
