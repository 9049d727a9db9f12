#pragma once
#include <optional>
#include <string>

namespace tarn {

// Finds a program as a shell would: a name with a "/" as it stands, else the
// first executable regular file of that name in the folders of a PATH list.
class ProgramPath {
public:
    static std::optional<std::string> Find(const std::string& sName, const std::string& sPathList);
    // Find in the folders of this process's $PATH.
    static std::optional<std::string> Find(const std::string& sName);
};

}  // namespace tarn
