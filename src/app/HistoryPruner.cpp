#include "app/HistoryPruner.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/MainFields.h"
#include "platform/EventLoop.h"

namespace tarn {

namespace {

bool IsHistoryFileName(const std::string& name) {
    static const std::regex pattern("[0-9]+(AM|PM)(-[0-9]+)?\\.txt");
    return std::regex_match(name, pattern);
}

}  // namespace

HistoryPruner::HistoryPruner(const MainFields& fields, EventLoop& loop)
    : fields_(fields), loop_(loop), hourly_(loop, IntervalMs, false, [this] { Prune(); }) {}

void HistoryPruner::SettingsLoaded() {
    Prune();
    hourly_.SetEnabled(false);
    hourly_.SetEnabled(fields_.HistoryKeepDays > 0);
}

int HistoryPruner::Prune() {
    if (fields_.HistoryKeepDays <= 0 || fields_.HistPath.empty()) return 0;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(fields_.HistPath.c_str()), closedir);
    if (!folder) return 0;
    const auto cutoff = loop_.GetClock().Now() - std::chrono::hours(24) * fields_.HistoryKeepDays;
    std::vector<std::string> expired;
    while (const dirent* entry = readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (!IsHistoryFileName(name)) continue;
        const std::string path = fields_.HistPath + "/" + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec));
        if (written < cutoff) expired.push_back(path);
    }
    int removed = 0;
    for (const std::string& path : expired)
        if (unlink(path.c_str()) == 0) ++removed;
    return removed;
}

}  // namespace tarn
