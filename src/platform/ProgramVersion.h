#pragma once
#include <string>

namespace tarn {

// The program's version, major.minor.revision, from the project version.
class ProgramVersion {
public:
    static int Major();
    static int Minor();
    static int Revision();
    // "1.0.0"
    static std::string Text();
};

}  // namespace tarn
