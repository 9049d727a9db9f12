#pragma once
#include <string>
#include <vector>

namespace tarn {

// The file-list control of the main window: the names (without path) of the
// files in one folder that match a wildcard pattern, compared without regard
// to case, in ascending order of name, case-insensitive. Hidden files (names
// beginning with "."), subfolders and links are not listed. The listing is read
// again only by Refresh().
class FileList {
public:
    const std::string& Path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }
    const std::string& Pattern() const { return pattern_; }
    void SetPattern(std::string pattern) { pattern_ = std::move(pattern); }

    // Reads the folder again; a folder that cannot be read lists nothing.
    void Refresh();
    const std::vector<std::string>& Names() const { return names_; }

private:
    std::string path_;
    std::string pattern_ = "*.*";
    std::vector<std::string> names_;
};

}  // namespace tarn
