#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarn::bench {

// The folder of the running benchmark program, where the build puts the
// gateway and the reference programs too.
inline std::string BuildFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

// A fresh folder under /tmp, removed with the object.
class ScratchRoot {
public:
    ScratchRoot() {
        char pattern[] = "/tmp/tarn-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A TCP port on the loopback address that nothing listens on now.
inline int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A program started beside the benchmark, its standard output kept in a
// file; ended with SIGTERM (and waited for) with the object.
class ChildProgram {
public:
    ChildProgram(std::vector<std::string> argv, const std::string& outFile, std::vector<std::string> env = {})
        : out_(outFile) {
        if (env.empty()) env = {"PATH=/usr/bin:/bin"};
        std::vector<char*> args, envp;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawn(&pid_, args[0], &files, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
    }
    ~ChildProgram() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Out() const {
        std::ifstream in(out_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Waits (a minute at most) until the program's output holds `text`.
    void WaitForOutput(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (Out().find(text) == std::string::npos) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) throw std::runtime_error("program ended: " + Out());
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no \"" + text + "\": " + Out());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    std::string out_;
    pid_t pid_ = 0;
};

}  // namespace tarn::bench
