#pragma once
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>

namespace tarn::test {

// ScarletDME, a MultiValue database, built from the source snapshot beside
// the checkout (../shared/mv, or the tarball TARN_SCARLETDME_SOURCE names)
// into the build folder once, and run from there: its configuration is
// named by SCARLET_CONFIG and its shared memory keys are its own, so the
// machine's folders and any ScarletDME it runs are left alone.
class ScarletDmeSystem {
public:
    struct Result {
        int status;
        std::string out;
    };

    // The snapshot's tarball: in shared/mv of the checkout's folder or of
    // one of the two folders above it; nothing when there is none.
    static std::optional<std::string> Snapshot() {
        if (const char* given = std::getenv("TARN_SCARLETDME_SOURCE")) return std::string(given);
        std::filesystem::path folder = std::filesystem::weakly_canonical(TARN_SOURCE_DIR);
        for (int up = 0; up < 3; ++up, folder = folder.parent_path()) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path() / "shared/mv", error)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with("scarletdme-") && name.ends_with(".tar.gz")) return entry.path().string();
            }
        }
        return std::nullopt;
    }

    // Builds (unless built), installs and starts it; the reason when it cannot.
    std::optional<std::string> Start() {
        if (geteuid() != 0) return "ScarletDME starts only as root (qm -start asks for administrator rights)";
        const std::optional<std::string> snapshot = Snapshot();
        if (!snapshot)
            return "no ScarletDME snapshot in shared/mv beside the checkout (set TARN_SCARLETDME_SOURCE to its tarball)";
        const Result installed = Shell("'" + std::string(TARN_SOURCE_DIR) + "/tests/mv/scarletdme-install' '" + *snapshot +
                                       "' '" + home_ + "'");
        if (installed.status != 0) return "ScarletDME cannot be built here: " + installed.out;
        setenv("SCARLET_CONFIG", (home_ + "/scarlet.conf").c_str(), 1);
        // A run that was killed may have left its daemon behind.
        Qm(home_ + "/qmsys", "-stop");
        const Result started = Qm(home_ + "/qmsys", "-start");
        if (started.status != 0) return "ScarletDME does not start: " + started.out;
        running_ = true;
        return std::nullopt;
    }
    ~ScarletDmeSystem() {
        if (running_) Qm(home_ + "/qmsys", "-stop");
    }

    // Runs `qm` with `arguments` (given to the shell as they stand) in
    // `folder`, the account it works in.
    Result Qm(const std::string& folder, const std::string& arguments) const {
        return Shell("cd '" + folder + "' && timeout 180 '" + home_ + "/qmsys/bin/qm' " + arguments);
    }
    // A command of the account in `folder`, as its command line takes it.
    Result Command(const std::string& folder, const std::string& command) const {
        return Qm(folder, "-quiet \"" + command + "\"");
    }

    // A new account in `folder`, registered under a name made from its path.
    Result CreateAccount(const std::string& folder) const {
        const std::string name = "TARN" + std::to_string(std::hash<std::string>{}(folder) % 1000000000);
        return Command(home_ + "/qmsys", "CREATE.ACCOUNT " + name + " " + folder + " NO.QUERY");
    }

    // Its output goes through a file: qm -start leaves a daemon behind that
    // keeps what it was given open, so a pipe would never end.
    static Result Shell(const std::string& command) {
        char name[] = "/tmp/tarn-scarletdme-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return {-1, "mkstemp failed"};
        close(fd);
        const int status = std::system(("(" + command + ") </dev/null >'" + name + "' 2>&1").c_str());
        Result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ""};
        std::ifstream in(name, std::ios::binary);
        result.out.assign(std::istreambuf_iterator<char>(in), {});
        unlink(name);
        return result;
    }

private:
    std::string home_ = std::string(TARN_BINARY_DIR) + "/scarletdme";
    bool running_ = false;
};

}  // namespace tarn::test
