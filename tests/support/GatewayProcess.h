#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/SpawnProgram.h"

namespace tarn::test {

// The built tarn-server as a test starts it: in a scratch folder of its own,
// with its own XDG_RUNTIME_DIR and XDG_CONFIG_HOME, standard output and error
// kept in files. Several processes may share one Environment (a running
// gateway and its second starts).
class GatewayEnvironment {
public:
    GatewayEnvironment() {
        std::filesystem::create_directories(scratch.Path() / "runtime");
        // A runtime folder is the user's alone, as the session's own is.
        std::filesystem::permissions(scratch.Path() / "runtime", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(scratch.Path() / "config");
    }

    std::string RuntimeDir() const { return scratch / "runtime"; }
    std::string ConfigDir() const { return scratch / "config"; }
    // The instance markers' folder: under the runtime folder, or under the
    // home folder (ConfigDir) when processes start without XDG_RUNTIME_DIR.
    std::string MarkerDir() const { return withRuntimeDir ? RuntimeDir() + "/tarn" : ConfigDir() + "/.cache/tarn"; }
    std::string SocketPath() const { return MarkerDir() + "/Tarn_APPLICATION"; }
    std::string LockPath() const { return MarkerDir() + "/Tarn_APPLICATION_MUTEX"; }
    // Whether the running instance's socket takes second starts: listed as
    // listening in the system's socket table. Its file is there from the
    // bind on, a moment before the listen, and a second start that comes in
    // between is refused.
    bool InstanceListening() const {
        constexpr unsigned long kAcceptsConnections = 0x10000;
        std::ifstream table("/proc/net/unix");
        std::string line;
        std::getline(table, line);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, references, protocol, flags, type, state, inode, path;
            fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
            if (path == SocketPath() && (std::stoul(flags, nullptr, 16) & kAcceptsConnections) != 0) return true;
        }
        return false;
    }

    static std::string Program() { return std::string(TARN_BINARY_DIR) + "/tarn-server"; }

    // A new company file of the stand-in, opened by it and named as the
    // default, with every folder in the scratch folder; `communication`
    // holds the [Communication] lines. Answers the settings file's name.
    std::string WriteStandInSettings(const std::string& communication) const {
        const std::string root = scratch.Path().string();
        const std::string company = root + "/company.qbw";
        const std::string create = std::string(TARN_BINARY_DIR) + "/tarn-qbsim create '" + company + "' >/dev/null";
        if (std::system(create.c_str()) != 0) throw std::runtime_error("tarn-qbsim cannot create " + company);
        std::filesystem::create_directories(root + "/History");
        return scratch.Write("trn.ini", "[General]\r\nHistPath=" + root + "/History\r\nStatusPath=" + root +
                                            "\r\nProcessPath=" + root + "/Process\r\nResponsePath=" + root +
                                            "/Response\r\n[Quickbooks]\r\nFileName=" + company +
                                            "\r\n[Simulator]\r\nCompanyFile=" + company +
                                            "\r\n[Communication]\r\n" + communication);
    }

    ScratchFolder scratch;
    bool withRuntimeDir = true;
};

class GatewayProcess {
public:
    // `program` is tarn-server unless named; `extraEnvironment` adds
    // NAME=VALUE entries (the display of tarn-desktop).
    GatewayProcess(const GatewayEnvironment& environment, const std::vector<std::string>& arguments,
                   const std::string& program = GatewayEnvironment::Program(),
                   const std::vector<std::string>& extraEnvironment = {})
        : out_(environment.scratch / ("out-" + std::to_string(++Counter()))),
          err_(out_ + ".err") {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + environment.ConfigDir(), "HOME=" + environment.ConfigDir(),
                                     "PATH=/usr/bin:/bin", "TZ=UTC"};
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        if (environment.withRuntimeDir) env.push_back("XDG_RUNTIME_DIR=" + environment.RuntimeDir());
        pid_ = SpawnProgram(argv, env, out_, err_);
    }
    ~GatewayProcess() {
        if (!status_) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    GatewayProcess(const GatewayProcess&) = delete;
    GatewayProcess& operator=(const GatewayProcess&) = delete;

    // The exit status, or nullopt when it still runs after `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }
    bool Running() { return !Wait(std::chrono::milliseconds(0)); }
    void Signal(int signal) { kill(pid_, signal); }
    // Stops the process and waits until it is stopped: a stop takes hold a
    // moment after the signal is sent, and the process may still act then.
    bool Stop() {
        Signal(SIGSTOP);
        return WaitFor([&] {
            const std::string stat = Read("/proc/" + std::to_string(pid_) + "/stat");
            const size_t name = stat.rfind(')');
            return name != std::string::npos && stat.compare(name, 3, ") T") == 0;
        });
    }
    pid_t Pid() const { return pid_; }

    std::string Out() const { return Read(out_); }
    std::string Err() const { return Read(err_); }

    // Waits until `ready` holds or the process ends; true when it held.
    template <typename Ready>
    bool WaitFor(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ready()) return true;
            if (!Running()) return ready();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Runs a second start to its end and gives its status and output.
    struct Result {
        std::optional<int> status;
        std::string out, err;
    };
    static Result Run(const GatewayEnvironment& environment, const std::vector<std::string>& arguments) {
        GatewayProcess process(environment, arguments);
        std::optional<int> status = process.Wait();
        return {status, process.Out(), process.Err()};
    }

private:
    static int& Counter() {
        static int counter = 0;
        return counter;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string out_, err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace tarn::test
