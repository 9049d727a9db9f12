#include "platform/ProgramPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace tarn {

namespace {

bool IsExecutableFile(const std::string& sPath) {
    struct stat info {};
    return stat(sPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(sPath.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> ProgramPath::Find(const std::string& sName, const std::string& sPathList) {
    if (sName.empty()) return std::nullopt;
    if (sName.find('/') != std::string::npos) {
        if (IsExecutableFile(sName)) return sName;
        return std::nullopt;
    }
    std::istringstream folders(sPathList);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry is the working folder, as in a shell.
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + sName;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> ProgramPath::Find(const std::string& sName) {
    const char* path = std::getenv("PATH");
    return Find(sName, path ? path : "/usr/local/bin:/usr/bin:/bin");
}

}  // namespace tarn
