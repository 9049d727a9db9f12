#pragma once
#include <optional>
#include <string>

namespace tarn {

// The file that keeps the company's refresh token: JSON with "realmId" and
// "refresh_token". It is written whole or not at all (a hidden file beside
// it, mode 0600 whatever the umask, synced and renamed over it), so a crash
// never leaves half a token and no other user can read one.
class QboTokenFile {
public:
    struct Content {
        std::string RealmId;
        std::string RefreshToken;
    };

    explicit QboTokenFile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }
    // Nothing when the file is missing or holds no refresh token; a file
    // that cannot be read or parsed is thrown as std::runtime_error.
    std::optional<Content> Load() const;
    // Throws std::runtime_error naming the file when it cannot be written.
    void Save(const Content& content) const;

private:
    std::string path_;
};

}  // namespace tarn
