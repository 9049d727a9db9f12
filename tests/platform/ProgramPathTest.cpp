#include "platform/ProgramPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/ScratchFolder.h"

namespace tarn {
namespace {

TEST(ProgramPath, TheFirstExecutableFileOfTheNameInThePathIsFound) {
    test::ScratchFolder scratch;
    std::string first = scratch / "a", second = scratch / "b";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    std::filesystem::create_directories(first + "/folder-named-tool");
    scratch.Write("a/plain", "not executable");
    scratch.Write("b/plain", "#!/bin/sh\n");
    chmod((second + "/plain").c_str(), 0755);
    scratch.Write("b/tool", "#!/bin/sh\n");
    chmod((second + "/tool").c_str(), 0755);
    std::string path = first + ":" + second;
    EXPECT_EQ(ProgramPath::Find("plain", path), second + "/plain") << "a file that is not executable is passed over";
    EXPECT_EQ(ProgramPath::Find("folder-named-tool", path), std::nullopt);
    EXPECT_EQ(ProgramPath::Find("missing", path), std::nullopt);
    EXPECT_EQ(ProgramPath::Find(second + "/tool", ""), second + "/tool") << "a name with a folder stands as it is";
    EXPECT_EQ(ProgramPath::Find("", path), std::nullopt);
}

}  // namespace
}  // namespace tarn
