#pragma once
#include <string>

namespace tarn {

// The folder that holds the running executable (from /proc/self/exe), without a
// trailing "/" unless it is the root. Read once and kept.
class AppPath {
public:
    static const std::string& Folder();
};

}  // namespace tarn
