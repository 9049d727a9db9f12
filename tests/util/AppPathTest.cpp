#include <gtest/gtest.h>

#include <filesystem>

#include "util/AppPath.h"

namespace tarn {
namespace {

TEST(AppPathTest, IsTheFolderOfTheRunningProgram) {
    const std::string folder = AppPath::Folder();
    EXPECT_EQ(std::filesystem::canonical(folder), std::filesystem::canonical(TARN_BINARY_DIR));
    EXPECT_NE(folder.back(), '/');
}

}  // namespace
}  // namespace tarn
