#pragma once
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ListeningPort.h"
#include "support/SpawnProgram.h"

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
using test::FreePort;

// A program started beside the benchmark, its standard output kept in a
// file; ended with SIGTERM (and waited for) with the object.
class ChildProgram {
public:
    ChildProgram(std::vector<std::string> argv, const std::string& outFile, std::vector<std::string> env = {})
        : out_(outFile) {
        if (env.empty()) env = {"PATH=/usr/bin:/bin"};
        pid_ = test::SpawnProgram(argv, env, out_, "/dev/null");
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
