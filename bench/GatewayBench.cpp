// The whole gateway (the tarn-server program of this build, on its built-in
// QuickBooks stand-in) beside the references it is measured against, each
// figure from gateway and reference runs interleaved in the same minute, as
// the median of kRounds runs of each, and their ratio:
// - canned replies ("QBFILENAME:x") at 1, 50 and 200 connections, beside the
//   minimal C epoll server of the same framing (reference/framing_server.c);
// - CustomerQueryRq by FullName at 1 and 8 connections, beside the same
//   query on the stand-in called in this process, with the best ratio a
//   server can reach given the framing server's cost per request;
// - all 100,000 customers in one reply: transfer rate beside raw loopback
//   (reference/raw_loopback.c), first byte, the gateway's peak memory;
// - a 50 MB "QBFILENAME:" request, arrival to first byte, beside the
//   framing server;
// - NameFilter StartsWith, the first iterator page and Contains at 1,000 and
//   100,000 customers, and paging through 1,000 to 100,000 customers;
// - the folder transport, request closed to answer visible, beside the
//   minimal inotify server (reference/folder_server.c);
// - wake-ups per second of an idle gateway and of the references.
// Company files are made once and kept in bench-companies/ of the build.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "LoopbackConnect.h"
#include "platform/EventLoop.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/SimRequestProcessor.h"
#include "QbxmlSamples.h"

namespace {

using namespace tarn::bench;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr char kEndMarker = 31;
const auto kLoadRun = std::chrono::milliseconds(1000);

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A company file with `customers` customers named "Customer 0000000" on,
// made once and kept in the build's bench-companies folder.
std::string CompanyWith(int64_t customers) {
    const std::string folder = BuildFolder() + "/bench-companies";
    const std::string path = folder + "/Customers" + std::to_string(customers) + ".QBW";
    if (std::filesystem::exists(path)) return path;
    std::filesystem::create_directories(folder);
    const std::string making = path + ".making";
    std::filesystem::remove(making);
    tarn::EventLoop loop;
    tarn::SimRequestProcessor processor(loop, "");
    tarn::CompanyFile::Create(making, "Bench");
    processor.OpenConnection("bench", "bench");
    const std::string ticket = processor.BeginSession(making, 2);
    constexpr int64_t kBatch = 1000;
    for (int64_t first = 0; first < customers; first += kBatch) {
        std::string messages;
        for (int64_t n = first; n < std::min(customers, first + kBatch); ++n)
            messages += "<CustomerAddRq><CustomerAdd><Name>" + CustomerName(n) + "</Name><CompanyName>" +
                        CustomerName(n) +
                        "</CompanyName><BillAddress><City>Bayshore</City><State>CA</State></BillAddress>"
                        "<Phone>415-555-0100</Phone></CustomerAdd></CustomerAddRq>\r\n";
        processor.ProcessRequest(ticket, Envelope(messages));
    }
    processor.EndSession(ticket);
    processor.CloseConnection();
    std::filesystem::rename(making, path);
    return path;
}

// The tarn-server program in a scratch folder of its own, on the stand-in
// with `company`; `type` 1 serves the socket (SocketInterval 0), 4 the
// folder.
class Gateway {
public:
    // `communication`: further [Communication] lines.
    Gateway(const std::string& company, int type, bool history = false, const std::string& communication = "")
        : port_(FreePort()) {
        const std::string root = scratch_.Path();
        for (const char* sub : {"/Process", "/Response", "/History", "/runtime", "/config"})
            std::filesystem::create_directories(root + sub);
        std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
        std::ofstream(root + "/trn.ini") << "[General]\r\nProcessPath=" << root << "/Process\r\nResponsePath=" << root
                                         << "/Response\r\nHistPath=" << root << "/History\r\nStatusPath=" << root
                                         << "\r\nHistory=" << (history ? 1 : 0) << "\r\n[Quickbooks]\r\nFileName=" << company
                                         << "\r\n[Communication]\r\nType=" << type << "\r\nSocketPort=" << port_
                                         << "\r\nSocketAddress=127.0.0.1\r\nSocketInterval=0\r\n" << communication;
        program_ = std::make_unique<ChildProgram>(
            std::vector<std::string>{BuildFolder() + "/tarn-server", "-ini", root + "/trn.ini"}, root + "/out.txt",
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + root + "/runtime", "XDG_CONFIG_HOME=" + root + "/config",
                                     "HOME=" + root + "/config", "PATH=/usr/bin:/bin", "TZ=UTC"});
        program_->WaitForOutput(type == 4 ? "Watching Folder: " : "Listenning on Socket ");
    }
    int Port() const { return port_; }
    pid_t Pid() const { return program_->Pid(); }
    std::string ProcessPath() const { return scratch_.Path() + "/Process"; }
    std::string ResponsePath() const { return scratch_.Path() + "/Response"; }

private:
    ScratchRoot scratch_;
    int port_;
    std::unique_ptr<ChildProgram> program_;
};

// One of the C reference programs of bench/reference, with its arguments.
class Reference {
public:
    explicit Reference(const std::string& name, std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), BuildFolder() + "/" + name);
        program_ = std::make_unique<ChildProgram>(arguments, scratch_.Path() + "/out.txt");
        program_->WaitForOutput("ready");
    }
    pid_t Pid() const { return program_->Pid(); }

private:
    ScratchRoot scratch_;
    std::unique_ptr<ChildProgram> program_;
};

struct SocketReference {
    SocketReference() : port(FreePort()), program("ref_framing_server", {std::to_string(port)}) {}
    int port;
    Reference program;
};

bool SendAll(int fd, const std::string& data) {
    for (size_t done = 0; done < data.size();) {
        const ssize_t sent = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

// One request and its reply on a fresh connection, timed from the moment
// the request is all handed to the kernel. The reply ends at its end marker,
// or after `expected` bytes when that is given (raw loopback).
struct Exchange {
    std::string reply;     // its first bytes (all of it unless a limit was given)
    size_t bytes = 0;      // its length
    double firstByte = 0;  // seconds from the request to the reply's first byte
    double lastByte = 0;   // seconds from the request to its last byte
    double Rate() const { return static_cast<double>(bytes) / (lastByte - firstByte); }
};

Exchange Exchanged(int fd, const std::string& request, size_t expected = 0, size_t keep = SIZE_MAX) {
    Exchange result;
    SendAll(fd, request);
    const Clock::time_point sent = Clock::now();
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0) break;
        if (result.bytes == 0) result.firstByte = Seconds(Clock::now() - sent);
        result.bytes += static_cast<size_t>(got);
        if (result.reply.size() < keep)
            result.reply.append(buffer.data(), std::min(static_cast<size_t>(got), keep - result.reply.size()));
        if (expected ? result.bytes >= expected : buffer[static_cast<size_t>(got) - 1] == kEndMarker) break;
    }
    result.lastByte = Seconds(Clock::now() - sent);
    return result;
}

Exchange ExchangedOnce(int port, const std::string& request, size_t expected = 0, size_t keep = SIZE_MAX) {
    const int fd = ConnectLoopback(port);
    Exchange result = Exchanged(fd, request, expected, keep);
    close(fd);
    return result;
}

// Requests per second of `connections` clients on one epoll thread, each
// sending its next request (from `next`) as soon as its reply has ended.
double RequestsPerSecond(int port, int connections, const std::function<std::string()>& next) {
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    std::vector<int> fds;
    for (int i = 0; i < connections; ++i) {
        const int fd = ConnectLoopback(port);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        epoll_event watch{EPOLLIN, {.fd = fd}};
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &watch);
        fds.push_back(fd);
        SendAll(fd, next());
    }
    int64_t answered = 0;
    Clock::time_point start = Clock::now();
    const Clock::time_point warm = start + std::chrono::milliseconds(200);
    bool warming = true;
    char buffer[65536];
    epoll_event events[256];
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (warming && now >= warm) {
            warming = false;
            answered = 0;
            start = now;
        }
        if (!warming && now - start >= kLoadRun) break;
        const int ready = epoll_wait(epoll, events, 256, 100);
        for (int e = 0; e < ready; ++e) {
            const int fd = events[e].data.fd;
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) continue;
            for (ssize_t b = 0; b < got; ++b) {
                if (buffer[b] != kEndMarker) continue;
                ++answered;
                SendAll(fd, next());
            }
        }
    }
    const double rate = static_cast<double>(answered) / Seconds(Clock::now() - start);
    for (int fd : fds) close(fd);
    close(epoll);
    return rate;
}

// Gateway and reference measured in turn kRounds times; the counters get
// both medians and their ratio (reference / gateway when `lowerIsBetter`,
// so that a ratio of 1 means "as good as the reference" either way).
void Compare(benchmark::State& state, const std::string& unit, const std::function<double()>& gateway,
             const std::function<double()>& reference, bool lowerIsBetter = false) {
    std::vector<double> ours, theirs;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(gateway());
        theirs.push_back(reference());
    }
    const double g = Median(ours), r = Median(theirs);
    state.counters["gateway_" + unit] = g;
    state.counters["reference_" + unit] = r;
    state.counters["ratio"] = lowerIsBetter ? r / g : g / r;
}

// Runs a figure's body; a failure ends that figure with its message (the
// programs it started are ended on the way out) instead of the whole run.
void Guarded(benchmark::State& state, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

const std::string kCannedRequest = std::string("QBFILENAME:x") + kEndMarker;

void BM_CannedReplies(benchmark::State& state) {
    const std::string company = CompanyWith(1000);
    for (auto _ : state) Guarded(state, [&] {
        Gateway gateway(company, 1);
        SocketReference reference;
        const int connections = static_cast<int>(state.range(0));
        const auto canned = [] { return kCannedRequest; };
        Compare(
            state, "rps", [&] { return RequestsPerSecond(gateway.Port(), connections, canned); },
            [&] { return RequestsPerSecond(reference.port, connections, canned); });
    });
}
BENCHMARK(BM_CannedReplies)->Arg(1)->Arg(50)->Arg(200)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

std::string FullNameQuery(std::mt19937_64& random, int64_t customers) {
    std::uniform_int_distribution<int64_t> pick(0, customers - 1);
    return Envelope("<CustomerQueryRq requestID=\"1\"><FullName>" + CustomerName(pick(random)) +
                    "</FullName></CustomerQueryRq>\r\n");
}

void BM_CustomerQueryByFullName(benchmark::State& state) {
    constexpr int64_t kCustomers = 100000;
    const std::string company = CompanyWith(kCustomers);
    for (auto _ : state) Guarded(state, [&] {
        Gateway gateway(company, 1);
        std::mt19937_64 random(42);
        const auto next = [&] { return FullNameQuery(random, kCustomers) + kEndMarker; };
        ExchangedOnce(gateway.Port(), next());  // opens the session
        // The gateway's session locks its file: this process queries a copy.
        ScratchRoot scratch;
        const std::string copy = scratch.Path() + "/Copy.QBW";
        std::filesystem::copy_file(company, copy);
        tarn::EventLoop loop;
        tarn::SimRequestProcessor processor(loop, "");
        processor.OpenConnection("bench", "bench");
        const std::string ticket = processor.BeginSession(copy, 2);
        const auto inProcess = [&] {
            int64_t answered = 0;
            const Clock::time_point start = Clock::now();
            while (Clock::now() - start < kLoadRun) {
                benchmark::DoNotOptimize(processor.ProcessRequest(ticket, FullNameQuery(random, kCustomers)));
                ++answered;
            }
            return static_cast<double>(answered) / Seconds(Clock::now() - start);
        };
        // A request through any server costs at least the query in process
        // plus what the minimal framing server spends on a canned request at
        // the same connections: `bound` is the best ratio reachable here.
        SocketReference framing;
        const auto canned = [] { return kCannedRequest; };
        std::vector<double> framingRates;
        Compare(
            state, "rps",
            [&] {
                framingRates.push_back(RequestsPerSecond(framing.port, static_cast<int>(state.range(0)), canned));
                return RequestsPerSecond(gateway.Port(), static_cast<int>(state.range(0)), next);
            },
            inProcess);
        const double framingRate = Median(framingRates), inProcessRate = state.counters["reference_rps"].value;
        state.counters["framing_rps"] = framingRate;
        state.counters["bound"] = framingRate / (framingRate + inProcessRate);
        processor.EndSession(ticket);
        processor.CloseConnection();
    });
}
BENCHMARK(BM_CustomerQueryByFullName)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int64_t StatusKilobytes(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + ":")) return std::stoll(line.substr(key.size() + 1));
    return 0;
}

void BM_AllCustomersInOneReply(benchmark::State& state) {
    const std::string company = CompanyWith(100000);
    const std::string request =
        Envelope("<CustomerQueryRq requestID=\"1\"></CustomerQueryRq>\r\n") + kEndMarker;
    for (auto _ : state) Guarded(state, [&] {
        Gateway gateway(company, 1);
        const int rawPort = FreePort();
        Reference raw("ref_raw_loopback", {std::to_string(rawPort)});
        std::mt19937_64 random(1);
        ExchangedOnce(gateway.Port(), FullNameQuery(random, 100000) + kEndMarker);  // opens the session
        std::vector<double> firstBytes, peaks;
        size_t replyBytes = 0;
        Compare(
            state, "MBps",
            [&] {
                std::ofstream(("/proc/" + std::to_string(gateway.Pid()) + "/clear_refs").c_str()) << "5";
                const Exchange exchange = ExchangedOnce(gateway.Port(), request, 0, 4096);
                if (exchange.reply.find("statusCode=\"0\"") == std::string::npos)
                    throw std::runtime_error("no customer list: " + exchange.reply.substr(0, 300));
                replyBytes = exchange.bytes;
                firstBytes.push_back(exchange.firstByte);
                peaks.push_back(static_cast<double>(StatusKilobytes(gateway.Pid(), "VmHWM")) / 1024);
                return exchange.Rate() / 1e6;
            },
            [&] {
                return ExchangedOnce(rawPort, std::to_string(replyBytes) + kEndMarker, replyBytes, 0).Rate() / 1e6;
            });
        state.counters["reply_MB"] = static_cast<double>(replyBytes) / 1e6;
        state.counters["first_byte_s"] = Median(firstBytes);
        state.counters["peak_MB"] = Median(peaks);
        state.counters["peak_per_reply"] = Median(peaks) * 1.048576 / (static_cast<double>(replyBytes) / 1e6);
    });
}
BENCHMARK(BM_AllCustomersInOneReply)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_FiftyMegabyteFileNameRequest(benchmark::State& state) {
    std::string request = "QBFILENAME:x";
    const std::string line = "\xfe" + std::string(99, 'y');
    while (request.size() < 50u << 20) request += line;
    request += kEndMarker;
    for (auto _ : state) Guarded(state, [&] {
        Gateway gateway(CompanyWith(1000), 1);
        SocketReference reference;
        Compare(
            state, "first_byte_s", [&] { return ExchangedOnce(gateway.Port(), request, 0, 0).firstByte; },
            [&] { return ExchangedOnce(reference.port, request, 0, 0).firstByte; }, true);
    });
}
BENCHMARK(BM_FiftyMegabyteFileNameRequest)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The 56 MB reply of all 100,000 customers, then a 50 MB "QBFILENAME:"
// request, on one gateway (argument 1: with history records): its peak
// memory beside the sizes and the bound of twice the larger plus the
// gateway's own memory once its session is open (`bound_MB`), what it keeps
// afterwards, and the request's first reply byte beside the framing server.
void BM_LargeReplyThenLargeRequest(benchmark::State& state) {
    const std::string company = CompanyWith(100000);
    const std::string query = Envelope("<CustomerQueryRq requestID=\"1\"></CustomerQueryRq>\r\n") + kEndMarker;
    std::string request = "QBFILENAME:x";
    const std::string line = "\xfe" + std::string(99, 'y');
    while (request.size() < 50u << 20) request += line;
    request += kEndMarker;
    const auto megabytes = [](pid_t pid, const char* key) { return static_cast<double>(StatusKilobytes(pid, key)) / 1024; };
    for (auto _ : state) Guarded(state, [&] {
        Gateway gateway(company, 1, state.range(0) != 0);
        SocketReference reference;
        std::mt19937_64 random(1);
        ExchangedOnce(gateway.Port(), FullNameQuery(random, 100000) + kEndMarker);  // opens the session
        const double base = megabytes(gateway.Pid(), "VmRSS");
        std::vector<double> peaks, kept;
        size_t replyBytes = 0;
        Compare(
            state, "first_byte_s",
            [&] {
                std::ofstream(("/proc/" + std::to_string(gateway.Pid()) + "/clear_refs").c_str()) << "5";
                const Exchange reply = ExchangedOnce(gateway.Port(), query, 0, 4096);
                if (reply.reply.find("statusCode=\"0\"") == std::string::npos)
                    throw std::runtime_error("no customer list: " + reply.reply.substr(0, 300));
                replyBytes = reply.bytes;
                const double firstByte = ExchangedOnce(gateway.Port(), request, 0, 0).firstByte;
                ExchangedOnce(gateway.Port(), "QBFILENAME:" + company + kEndMarker);  // back from "x"
                peaks.push_back(megabytes(gateway.Pid(), "VmHWM"));
                // What is given back shows once the gateway is idle again.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kept.push_back(megabytes(gateway.Pid(), "VmRSS"));
                return firstByte;
            },
            [&] { return ExchangedOnce(reference.port, request, 0, 0).firstByte; }, true);
        const double largest = static_cast<double>(std::max(replyBytes, request.size())) / (1 << 20);
        state.counters["reply_MB"] = static_cast<double>(replyBytes) / (1 << 20);
        state.counters["request_MB"] = static_cast<double>(request.size()) / (1 << 20);
        state.counters["base_MB"] = base;
        state.counters["peak_MB"] = Median(peaks);
        state.counters["bound_MB"] = 2 * largest + base;
        state.counters["peak_per_bound"] = Median(peaks) / (2 * largest + base);
        state.counters["kept_MB"] = Median(kept);
    });
}
BENCHMARK(BM_LargeReplyThenLargeRequest)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The text of attribute `name` in the reply, "" when it has none.
std::string AttributeOf(const std::string& reply, const std::string& name) {
    const size_t at = reply.find(name + "=\"");
    if (at == std::string::npos) return "";
    const size_t start = at + name.size() + 2;
    return reply.substr(start, reply.find('"', start) - start);
}

// Seconds of one round trip of `request` on an open connection, the median
// of `times`.
double RoundTrip(int fd, const std::string& request, int times = 9) {
    std::vector<double> took;
    for (int i = 0; i < times; ++i) took.push_back(Exchanged(fd, request).lastByte);
    return Median(took);
}

std::string NameFilterQuery(const std::string& match, const std::string& name) {
    return Envelope("<CustomerQueryRq requestID=\"1\"><NameFilter><MatchCriterion>" + match +
                    "</MatchCriterion><Name>" + name + "</Name></NameFilter></CustomerQueryRq>\r\n") +
           kEndMarker;
}

std::string IteratorQuery(const std::string& iterator, const std::string& id = "") {
    return Envelope("<CustomerQueryRq requestID=\"1\" iterator=\"" + iterator + "\"" +
                    (id.empty() ? "" : " iteratorID=\"" + id + "\"") + ">" +
                    (iterator == "Start" ? "<MaxReturned>100</MaxReturned>" : "") + "</CustomerQueryRq>\r\n") +
           kEndMarker;
}

// Selects the company file for the next requests and opens its session.
void UseCompany(int fd, const std::string& company) {
    Exchanged(fd, "QBFILENAME:" + company + kEndMarker);
    const Exchange opened = Exchanged(fd, NameFilterQuery("StartsWith", "Customer 00000"));
    if (opened.reply.find("statusCode=\"0\"") == std::string::npos)
        throw std::runtime_error("cannot use " + company + ": " + opened.reply.substr(0, 300));
}

void BM_NameFilter(benchmark::State& state) {
    const std::string small = CompanyWith(1000), large = CompanyWith(100000);
    for (auto _ : state) Guarded(state, [&] {
        Gateway gateway(small, 1);
        const int fd = ConnectLoopback(gateway.Port());
        std::map<std::string, std::vector<double>> took;
        for (int round = 0; round < kRounds; ++round) {
            for (const auto& [label, company] : {std::pair{"1k", small}, std::pair{"100k", large}}) {
                UseCompany(fd, company);
                // 100 customers match at either size.
                took[std::string("starts_with_") + label].push_back(
                    RoundTrip(fd, NameFilterQuery("StartsWith", "Customer 00005")));
                std::vector<double> pages;
                for (int i = 0; i < 9; ++i) {
                    const Exchange page = Exchanged(fd, IteratorQuery("Start"));
                    pages.push_back(page.lastByte);
                    Exchanged(fd, IteratorQuery("Stop", AttributeOf(page.reply, "iteratorID")));
                }
                took[std::string("first_page_") + label].push_back(Median(pages));
                took[std::string("contains_") + label].push_back(RoundTrip(fd, NameFilterQuery("Contains", "12345")));
            }
        }
        for (const char* figure : {"starts_with", "first_page", "contains"}) {
            const double a = Median(took[std::string(figure) + "_1k"]), b = Median(took[std::string(figure) + "_100k"]);
            state.counters[std::string(figure) + "_1k_ms"] = a * 1e3;
            state.counters[std::string(figure) + "_100k_ms"] = b * 1e3;
            state.counters[std::string(figure) + "_100k_per_1k"] = b / a;
        }
        close(fd);
    });
}
BENCHMARK(BM_NameFilter)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Microseconds per customer of paging through all customers of the company
// 100 at a time; O(n) paging keeps it flat from 1,000 to 100,000.
void BM_IteratorPaging(benchmark::State& state) {
    for (auto _ : state) Guarded(state, [&] {
        Gateway gateway(CompanyWith(1000), 1);
        const int fd = ConnectLoopback(gateway.Port());
        std::map<int64_t, double> perCustomer;
        for (int64_t customers : {1000, 10000, 100000}) {
            UseCompany(fd, CompanyWith(customers));
            const Clock::time_point start = Clock::now();
            Exchange page = Exchanged(fd, IteratorQuery("Start"));
            while (AttributeOf(page.reply, "iteratorRemainingCount") != "0" &&
                   !AttributeOf(page.reply, "iteratorID").empty())
                page = Exchanged(fd, IteratorQuery("Continue", AttributeOf(page.reply, "iteratorID")));
            perCustomer[customers] = Seconds(Clock::now() - start) * 1e6 / static_cast<double>(customers);
            state.counters["us_per_customer_" + std::to_string(customers)] = perCustomer[customers];
        }
        state.counters["100k_per_1k"] = perCustomer[100000] / perCustomer[1000];
        close(fd);
    });
}
BENCHMARK(BM_IteratorPaging)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Seconds from the close of each request file to the arrival (rename into
// place) of its answer, files dropped one at a time; the median of `files`.
double FolderLatency(const std::string& process, const std::string& response, int files) {
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, response.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    static int serial = 0;
    std::vector<double> took;
    alignas(inotify_event) char events[8192];
    for (int i = 0; i < files; ++i) {
        // Appended rather than "R" + ...: GCC 12 warns falsely (-Wrestrict) on that form.
        std::string name = "R";
        name += std::to_string(++serial);
        name += ".trn";
        { std::ofstream(process + "/" + name, std::ios::binary) << "QBFILENAME:x\r\n"; }
        const Clock::time_point closed = Clock::now();
        bool arrived = false;
        while (!arrived) {
            pollfd ready{watch, POLLIN, 0};
            if (poll(&ready, 1, 10000) <= 0) throw std::runtime_error("no answer to " + name);
            const ssize_t got = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && name == event->name) arrived = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        took.push_back(Seconds(Clock::now() - closed));
    }
    close(watch);
    return Median(took);
}

// Argument: FolderQuietTime, the gateway's wait for a quiet folder (20 ms by
// default, so that files dropped together go in name order; 0 measures the
// transport's own cost).
void BM_FolderAnswer(benchmark::State& state) {
    for (auto _ : state) Guarded(state, [&] {
        Gateway gateway(CompanyWith(1000), 4, false, "FolderQuietTime=" + std::to_string(state.range(0)) + "\r\n");
        ScratchRoot folders;
        const std::string process = folders.Path() + "/Process", response = folders.Path() + "/Response";
        std::filesystem::create_directories(process);
        std::filesystem::create_directories(response);
        Reference reference("ref_folder_server", {process, response});
        Compare(
            state, "median_ms", [&] { return FolderLatency(gateway.ProcessPath(), gateway.ResponsePath(), 200) * 1e3; },
            [&] { return FolderLatency(process, response, 200) * 1e3; }, true);
    });
}
BENCHMARK(BM_FolderAnswer)->Arg(0)->Arg(20)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int64_t ContextSwitches(pid_t pid) {
    return StatusKilobytes(pid, "voluntary_ctxt_switches") + StatusKilobytes(pid, "nonvoluntary_ctxt_switches");
}

// Wake-ups per second of each program with no connection and no request,
// counted as its context switches over three seconds.
void BM_IdleWakeups(benchmark::State& state) {
    for (auto _ : state) Guarded(state, [&] {
        Gateway socketGateway(CompanyWith(1000), 1), folderGateway(CompanyWith(1000), 4);
        SocketReference socketReference;
        ScratchRoot folders;
        Reference folderReference("ref_folder_server", {folders.Path(), folders.Path()});
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::vector<std::pair<std::string, pid_t>> programs{{"socket_gateway", socketGateway.Pid()},
                                                                   {"folder_gateway", folderGateway.Pid()},
                                                                   {"socket_reference", socketReference.program.Pid()},
                                                                   {"folder_reference", folderReference.Pid()}};
        std::vector<int64_t> before;
        for (const auto& program : programs) before.push_back(ContextSwitches(program.second));
        constexpr int kSeconds = 3;
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        for (size_t i = 0; i < programs.size(); ++i)
            state.counters[programs[i].first + "_per_s"] =
                static_cast<double>(ContextSwitches(programs[i].second) - before[i]) / kSeconds;
    });
}
BENCHMARK(BM_IdleWakeups)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
