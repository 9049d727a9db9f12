#include "platform/AutostartEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "util/AppPath.h"

namespace tarn {

namespace {

namespace fs = std::filesystem;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Quotes a path for the Exec key: within double quotes, `"`, "`", "$" and
// "\" are escaped with "\", and in the file every "\" is written twice.
std::string ExecArgument(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
        if (c == '\\') quoted += "\\\\\\";
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

AutostartEntry::AutostartEntry(std::string autostartFolder, std::string program)
    : folder_(std::move(autostartFolder)), program_(std::move(program)) {}

AutostartEntry AutostartEntry::ForCurrentUser() {
    std::string config = Variable("XDG_CONFIG_HOME");
    if (config.empty() || fs::path(config).is_relative()) config = Variable("HOME") + "/.config";
    return AutostartEntry(config + "/autostart", AppPath::ProgramFolder() + "/tarn-desktop");
}

std::string AutostartEntry::Path() const { return folder_ + "/" + FileName; }

std::string AutostartEntry::Content() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tarn Server\n"
           "Comment=MultiValue QuickBooks Gateway\n"
           "Exec=" + ExecArgument(program_) + "\n"
           "Icon=tarn-desktop\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartEntry::Enabled() const {
    std::ifstream in(Path());
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find("\nHidden=true") == std::string::npos;
}

bool AutostartEntry::SetEnabled(bool on, std::string& error) const {
    error.clear();
    if (!on) {
        if (unlink(Path().c_str()) != 0 && errno != ENOENT) {
            error = Path() + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    std::error_code made;
    fs::create_directories(folder_, made);
    if (made) {
        error = folder_ + ": " + made.message();
        return false;
    }
    std::string temporary = Path() + ".tmp-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = folder_ + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = Content();
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    written = fchmod(fd, 0644) == 0 && written;
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), Path().c_str()) != 0) {
        error = Path() + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace tarn
