// Wake-ups per second of an idle gateway. A started tarn-server (both
// transports on, nothing to do) is watched through the voluntary context
// switches of its process: every time its loop sleeps in epoll_wait and is
// woken, the count grows by one. Beside it the reference: a minimal server
// written here, a listening socket and an inotify watch on one epoll that
// waits without a timeout, measured the same way in the same run. Three
// phases: idle; idle with a client connected; idle with the QuickBooks
// connection open after one request, where the one-second idle-disconnect
// check runs. Median of several interleaved runs.
//
//     bench_IdleWakeupsBench [seconds per run, default 2] [runs, default 3]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ListeningPort.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long VoluntarySwitches(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long total = 0;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
    // Threads (none in the gateway) would have their own counts.
    return total;
}

// Wake-ups per second of `pid` over `seconds`.
double WakeupsPerSecond(pid_t pid, double seconds) {
    const long before = VoluntarySwitches(pid);
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long after = VoluntarySwitches(pid);
    return static_cast<double>(after - before) / std::chrono::duration<double>(Clock::now() - start).count();
}

int ConnectTo(int port) {
    const int fd = tarn::test::ConnectLoopback(port);
    if (fd < 0) throw std::runtime_error("cannot connect to port " + std::to_string(port));
    return fd;
}

// Sends one request and reads until the reply's end marker.
void Exchange(int fd, const std::string& request) {
    const std::string framed = request + '\x1f';
    if (send(fd, framed.data(), framed.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(framed.size()))
        throw std::runtime_error("send failed");
    char buffer[4096];
    for (;;) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) throw std::runtime_error("no reply");
        if (std::string(buffer, static_cast<size_t>(got)).find('\x1f') != std::string::npos) return;
    }
}

// The reference: a listening socket and an inotify watch on one epoll that
// waits without a timeout, in a child process of its own.
pid_t StartReference(const fs::path& folder, int& port) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 16);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        const int poller = epoll_create1(EPOLL_CLOEXEC);
        for (int fd : {listener, watch}) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = fd;
            epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
        }
        const int bound = ntohs(address.sin_port);
        if (write(ready[1], &bound, sizeof bound) != sizeof bound) _exit(1);
        close(ready[1]);
        for (;;) {
            epoll_event events[8];
            const int count = epoll_wait(poller, events, 8, -1);
            for (int i = 0; i < count; ++i) {
                if (events[i].data.fd == listener) {
                    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                    epoll_event event{};
                    event.events = EPOLLIN;
                    event.data.fd = client;
                    epoll_ctl(poller, EPOLL_CTL_ADD, client, &event);
                } else {
                    char buffer[4096];
                    const ssize_t got = read(events[i].data.fd, buffer, sizeof buffer);
                    if (got <= 0) {
                        close(events[i].data.fd);
                    } else if (std::string(buffer, static_cast<size_t>(got)).find('\x1f') != std::string::npos) {
                        const char reply[] = "4\xfe<Rs/>\x1f";
                        const int client = events[i].data.fd;
                        if (send(client, reply, sizeof reply - 1, MSG_NOSIGNAL) < 0) close(client);
                    }
                }
            }
        }
    }
    close(ready[1]);
    if (read(ready[0], &port, sizeof port) != sizeof port) throw std::runtime_error("reference did not start");
    close(ready[0]);
    return pid;
}

// The gateway as installed beside this program, on a scratch folder of its
// own; answers its pid and the port it listens on.
pid_t StartGateway(const fs::path& folder, int& port) {
    const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path program = programs / "tarn-server";
    const std::string root = folder.string();
    const std::string company = root + "/company.qbw";
    const std::string create = (programs / "tarn-qbsim").string() + " create '" + company + "' >/dev/null";
    if (std::system(create.c_str()) != 0) throw std::runtime_error("cannot create " + company);
    fs::create_directories(folder / "run");
    fs::create_directories(folder / "config");
    fs::create_directories(folder / "History");
    std::ofstream(folder / "trn.ini") << "[General]\r\nProcessPath=" << root << "/Process\r\nResponsePath=" << root
                                      << "/Response\r\nHistPath=" << root << "/History\r\nStatusPath=" << root
                                      << "\r\n[Quickbooks]\r\nFileName=" << company
                                      << "\r\n[Communication]\r\nType=0\r\nFolder=1\r\nSocket=1\r\nSocketPort=0\r\n"
                                         "SocketAddress=127.0.0.1\r\n";
    const fs::path output = folder / "out.txt";
    const std::string runtime = "XDG_RUNTIME_DIR=" + root + "/run";
    const std::string config = "XDG_CONFIG_HOME=" + root + "/config";
    std::vector<std::string> environment = {runtime, config, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string programText = program.string(), ini = "-ini", iniFile = (folder / "trn.ini").string();
    char* argv[] = {programText.data(), ini.data(), iniFile.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        throw std::runtime_error("cannot start " + program.string());
    posix_spawn_file_actions_destroy(&actions);
    // The socket server's port is found in the kernel's table of the
    // gateway's listening sockets: the status line names port 0.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        std::ifstream text(output);
        const std::string all((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
        if (all.find("Watching Folder") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (target.rfind("socket:[", 0) != 0) continue;
        const std::string inode = target.substr(8, target.size() - 9);
        std::ifstream table("/proc/net/tcp");
        std::string line;
        while (std::getline(table, line)) {
            // sl local_address rem_address st ... inode
            char local[64], remote[64];
            unsigned state = 0;
            unsigned long node = 0;
            if (std::sscanf(line.c_str(), " %*d: %63s %63s %x %*s %*s %*s %*d %*d %lu", local, remote, &state, &node) ==
                    4 &&
                state == 0x0A && std::to_string(node) == inode) {
                port = static_cast<int>(std::strtol(std::strchr(local, ':') + 1, nullptr, 16));
                return pid;
            }
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("the gateway did not listen (see " + output.string() + ")");
}

void Stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    signal(SIGPIPE, SIG_IGN);
    const fs::path scratch = fs::temp_directory_path() / ("tarn-idle-bench-" + std::to_string(getpid()));
    const char* phases[] = {"idle", "idle, one client connected", "idle, QuickBooks connection open"};
    std::vector<double> gateway[3], reference[3];
    try {
        for (int run = 0; run < runs; ++run) {
            fs::remove_all(scratch);
            fs::create_directories(scratch / "Process");
            int gatewayPort = 0, referencePort = 0;
            const pid_t gatewayPid = StartGateway(scratch, gatewayPort);
            const pid_t referencePid = StartReference(scratch / "Process", referencePort);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Each phase measures the two side by side, one after the other.
            gateway[0].push_back(WakeupsPerSecond(gatewayPid, seconds));
            reference[0].push_back(WakeupsPerSecond(referencePid, seconds));
            const int gatewayClient = ConnectTo(gatewayPort), referenceClient = ConnectTo(referencePort);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gateway[1].push_back(WakeupsPerSecond(gatewayPid, seconds));
            reference[1].push_back(WakeupsPerSecond(referencePid, seconds));
            Exchange(gatewayClient, "QUICKBOOKSINFO");
            Exchange(referenceClient, "QUICKBOOKSINFO");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gateway[2].push_back(WakeupsPerSecond(gatewayPid, seconds));
            reference[2].push_back(WakeupsPerSecond(referencePid, seconds));
            close(gatewayClient);
            close(referenceClient);
            Stop(gatewayPid);
            Stop(referencePid);
        }
    } catch (const std::exception& error) {
        std::cerr << "bench_IdleWakeupsBench: " << error.what() << "\n";
        return 1;
    }
    fs::remove_all(scratch);
    std::printf("%-36s %12s %12s %8s\n", "wake-ups per second (median)", "gateway", "reference", "diff");
    for (int phase = 0; phase < 3; ++phase) {
        const double g = Median(gateway[phase]), r = Median(reference[phase]);
        std::printf("%-36s %12.2f %12.2f %+8.2f\n", phases[phase], g, r, g - r);
    }
    std::printf("(%d runs of %.1f s each; the difference is printed, as the reference's figure is near 0)\n", runs,
                seconds);
    return 0;
}
