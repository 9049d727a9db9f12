#include "platform/FileList.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tarn {

void FileList::Refresh() {
    names_.clear();
    std::error_code error;
    std::filesystem::directory_iterator entries(path_, error);
    if (error) return;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        if (fnmatch(pattern_.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        // A link is not followed: it could stand for a file outside the folder.
        if (entry.symlink_status(error).type() != std::filesystem::file_type::regular) continue;
        names_.push_back(std::move(name));
    }
    std::sort(names_.begin(), names_.end(), [](const std::string& a, const std::string& b) {
        int order = strcasecmp(a.c_str(), b.c_str());
        return order != 0 ? order < 0 : a < b;
    });
}

}  // namespace tarn
