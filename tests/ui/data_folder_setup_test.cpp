#include "ui/data_folder_setup.hpp"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

std::filesystem::perms mode_of(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// The session and the server app's settings lie in the data folder: it is
// its owner's alone, made so or made so again.
TEST(DataFolderSetup, TheFolderIsTheOwnersAlone) {
    testing::TempFolder home;
    prepare_data_folder(home / ".varlo");
    EXPECT_EQ(mode_of(home / ".varlo"), std::filesystem::perms(0700));
    for (std::string_view folder : data_sub_folders())
        EXPECT_TRUE(std::filesystem::is_directory(home / ".varlo" / folder));
    std::filesystem::permissions(home / ".varlo", std::filesystem::perms(0755));
    prepare_data_folder(home / ".varlo");
    EXPECT_EQ(mode_of(home / ".varlo"), std::filesystem::perms(0700));
}

TEST(DataFolderSetup, AnotherUsersFolderIsLeftAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
    testing::TempFolder home;
    std::filesystem::create_directories(home / ".varlo");
    std::filesystem::permissions(home / ".varlo", std::filesystem::perms(0755));
    ASSERT_EQ(::chown((home / ".varlo").c_str(), 65534, 65534), 0);
    prepare_data_folder(home / ".varlo");
    EXPECT_EQ(mode_of(home / ".varlo"), std::filesystem::perms(0755));
}

}  // namespace
}  // namespace varlo
