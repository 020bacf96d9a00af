/*
 * Builds launcher folders on disk and checks which entries under versions count as installed and
 * in what order they are listed. Each test fills a temporary folder of its own and then asks
 * installed_versions for the names.
 */
#include "varlo-launcher/versions/installed_versions.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using testing::TempFolder;
using testing::write_file;

// A finished install as the installer leaves it: the client and the record.
void installed(const TempFolder& launcher, const std::string& version) {
    write_file(launcher / "versions" / version / "varlo", "client");
    write_file(launcher / "versions" / version / ".installed", "");
}

TEST(InstalledVersions, NoVersionsFolderGivesNone) {
    TempFolder launcher;
    EXPECT_TRUE(installed_versions(launcher.path()).empty());
    // The path now exists but can't be listed as a folder; that too has to give an empty list.
    write_file(launcher / "versions", "a file, not a folder");
    EXPECT_TRUE(installed_versions(launcher.path()).empty());
}

TEST(InstalledVersions, NewestFirstAndEquallyNewInListingOrder) {
    TempFolder launcher;
    // 1.10 comes before 1.9 because numbers compare as numbers, not as text. beta, which starts
    // with no number, goes last.
    for (const char* version : {"1.9", "beta", "1.10", "0.0.4-p17"}) installed(launcher, version);
    const std::vector<std::string> names = installed_versions(launcher.path());
    EXPECT_EQ(names, (std::vector<std::string>{"1.10", "1.9", "0.0.4-p17", "beta"}));
}

TEST(InstalledVersions, EquallyNewNamesKeepTheListingOrder) {
    TempFolder launcher;
    installed(launcher, "beta2");
    installed(launcher, "2");
    std::vector<std::string> listing;
    // Directory order is up to the file system, so the expected order is read from the same folder
    // instead of being written out.
    for (const auto& entry : std::filesystem::directory_iterator(launcher / "versions"))
        listing.push_back(entry.path().filename().string());
    EXPECT_EQ(installed_versions(launcher.path()), listing);
}

// Only a finished install counts: the client a regular file (links
// followed) and the record there; a folder in the staging area never.
TEST(InstalledVersions, WhatCounts) {
    TempFolder launcher;
    installed(launcher, "0.0.1");
    // The record is there, but varlo is a folder and not a regular file.
    std::filesystem::create_directories(launcher / "versions/0.0.2/varlo");
    write_file(launcher / "versions/0.0.2/.installed", "");
    write_file(launcher / "real-client", "client");
    std::filesystem::create_directories(launcher / "versions/0.0.3");
    std::filesystem::create_symlink(launcher / "real-client", launcher / "versions/0.0.3/varlo");
    write_file(launcher / "versions/0.0.3/.installed", "");
    write_file(launcher / "versions/0.0.4/varlo", "client, no record");
    write_file(launcher / "staging/install-abcdef/varlo", "client");
    write_file(launcher / "staging/install-abcdef/.installed", "");
    write_file(launcher / "versions/0.0.5", "a plain file");
    std::filesystem::create_directories(launcher / "versions/0.0.6");
    // The link's target doesn't exist, so following it reaches no regular file and 0.0.6 is left
    // out despite its record.
    std::filesystem::create_symlink(launcher / "nowhere", launcher / "versions/0.0.6/varlo");
    write_file(launcher / "versions/0.0.6/.installed", "");
    // The byte 0xff can't occur in valid UTF-8. This install is complete otherwise, so its name
    // alone keeps it off the list.
    installed(launcher, "0.0.7-\xff");
    EXPECT_EQ(installed_versions(launcher.path()), (std::vector<std::string>{"0.0.3", "0.0.1"}));
}

}  // namespace
}  // namespace varlo
