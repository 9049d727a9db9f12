#include "qbo/QboTokenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tarn {

std::optional<QboTokenFile::Content> QboTokenFile::Load() const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return std::nullopt;
        throw std::runtime_error("The QuickBooks Online token file " + path_ + " cannot be read: " + std::strerror(errno));
    }
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw std::runtime_error("The QuickBooks Online token file " + path_ + " holds no token: run tarn-server -qbo-connect");
    const auto field = [&](const char* key) {
        return json.contains(key) && json[key].is_string() ? json[key].get<std::string>() : std::string();
    };
    Content content;
    content.RealmId = field("realmId");
    content.RefreshToken = field("refresh_token");
    if (content.RefreshToken.empty()) return std::nullopt;
    return content;
}

void QboTokenFile::Save(const Content& content) const {
    const nlohmann::json json = {{"realmId", content.RealmId}, {"refresh_token", content.RefreshToken}};
    const std::string text = json.dump(2) + "\n";
    const std::filesystem::path target(path_);
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".tmp-";
    hidden += std::to_string(getpid());
    const std::string temporary = (target.parent_path() / hidden).string();
    const auto failed = [&](const char* step) {
        const std::string why = std::strerror(errno);
        unlink(temporary.c_str());
        return std::runtime_error("The QuickBooks Online token file " + path_ + " cannot be written (" + step +
                                  "): " + why);
    };
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw failed("open");
    bool written = fchmod(fd, 0600) == 0;
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        written = put > 0;
        if (written) done += static_cast<size_t>(put);
    }
    written = written && fsync(fd) == 0;
    if (close(fd) != 0) written = false;
    if (!written) throw failed("write");
    if (rename(temporary.c_str(), path_.c_str()) != 0) throw failed("rename");
}

}  // namespace tarn
