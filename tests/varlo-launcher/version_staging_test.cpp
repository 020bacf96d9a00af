/*
 * Stages files in a temporary launcher folder and checks the contents, modes and record that
 * result, both when an install succeeds and when a name or a copy is refused. The order is
 * begin(), then add_copy() or add_bytes() for each file, then install_as(), which makes the
 * version appear under versions. Until then the files lie in a folder of their own under staging,
 * and that folder goes away with the VersionStaging object if nothing was installed.
 */
#include "varlo-launcher/versions/version_staging.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/sha256_digest.hpp"
#include "platform/file_io.hpp"
#include "tests/support/file_size_cap.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo-launcher/versions/installed_versions.hpp"

namespace varlo {
namespace {

using testing::TempFolder;
using testing::write_file;

// Gives a view, not a copy, so the text has to outlive its use; the callers pass string literals.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A folder that can't be opened gives an empty list instead of an exception, so an empty result
// alone doesn't prove that the folder exists. The names are sorted because directory iteration has
// no set order.
std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// The mask keeps the set-id and sticky bits too, so comparing with 0755 also checks that those are
// off.
std::filesystem::perms mode_of(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

TEST(VersionStaging, InstallsFilesWithTheirRecordInOneStep) {
    TempFolder launcher;
    write_file(launcher / "build/varlo", std::string(10'000'000, 'c'));
    // The client is added through a link to show that the link is followed: symlink_status below
    // would report a link if the link itself had been copied.
    std::filesystem::create_symlink(launcher / "build/varlo", launcher / "build/varlo-link");
    Result<VersionStaging> staging = VersionStaging::begin(launcher.path());
    ASSERT_TRUE(staging) << staging.error();
    EXPECT_EQ(staging->folder().parent_path(), launcher / "staging");
    ASSERT_TRUE(staging->add_copy("varlo", launcher / "build/varlo-link"));
    ASSERT_TRUE(staging->add_bytes("varlo-ds", bytes_of("server")));
    // Nothing is listed while it fills.
    EXPECT_TRUE(installed_versions(launcher.path()).empty());

    Result<std::filesystem::path> folder = staging->install_as("0.0.4-p17");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, launcher / "versions/0.0.4-p17");
    EXPECT_EQ(entries_of(*folder), (std::vector<std::string>{".installed", "varlo", "varlo-ds"}));
    EXPECT_EQ(read_whole_file(*folder / "varlo").value(), std::string(10'000'000, 'c'));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(*folder / "varlo")));
    EXPECT_EQ(mode_of(*folder / "varlo"), std::filesystem::perms(0755));
    EXPECT_EQ(mode_of(*folder / "varlo-ds"), std::filesystem::perms(0755));
    // The record holds one line per file in the order added: the hex digest, two spaces, the name
    // and a line break.
    EXPECT_EQ(read_whole_file(*folder / ".installed").value(), sha256_hex(sha256_of(std::string(10'000'000, 'c'))) +
                                                                   "  varlo\n" + sha256_hex(sha256_of("server")) +
                                                                   "  varlo-ds\n");
    EXPECT_EQ(installed_versions(launcher.path()), std::vector<std::string>{"0.0.4-p17"});
    // The staging object is still alive here, so it is the install that emptied the folder, not
    // the destructor.
    EXPECT_TRUE(entries_of(launcher / "staging").empty());
}

TEST(VersionStaging, ReplacesAnInstalledVersionWhole) {
    TempFolder launcher;
    write_file(launcher / "versions/0.0.4-p17/varlo", "old client");
    // This file has no counterpart in the new version, so it would survive if the install only
    // wrote over files of the same name.
    write_file(launcher / "versions/0.0.4-p17/libsteam_api.so", "old library");
    write_file(launcher / "versions/0.0.4-p17/.installed", "");
    Result<VersionStaging> staging = VersionStaging::begin(launcher.path());
    ASSERT_TRUE(staging);
    ASSERT_TRUE(staging->add_bytes("varlo", bytes_of("new client")));
    ASSERT_TRUE(staging->install_as("0.0.4-p17"));
    EXPECT_EQ(entries_of(launcher / "versions/0.0.4-p17"), (std::vector<std::string>{".installed", "varlo"}));
    EXPECT_EQ(read_whole_file(launcher / "versions/0.0.4-p17/varlo").value(), "new client");
    // The old files went with the staging folder they were exchanged into.
    EXPECT_TRUE(entries_of(launcher / "staging").empty());
}

TEST(VersionStaging, StagingANameAgainReplacesIt) {
    TempFolder launcher;
    Result<VersionStaging> staging = VersionStaging::begin(launcher.path());
    ASSERT_TRUE(staging);
    ASSERT_TRUE(staging->add_bytes("varlo", bytes_of("first")));
    ASSERT_TRUE(staging->add_bytes("varlo", bytes_of("second")));
    // The second add replaces the entry as well as the file; two entries for one name would leave
    // the first digest matching nothing on disk.
    ASSERT_EQ(staging->record().size(), 1u);
    EXPECT_EQ(staging->record()[0].digest, sha256_of("second"));
    EXPECT_EQ(read_whole_file(staging->folder() / "varlo").value(), "second");
}

TEST(VersionStaging, RefusesNamesThatAreNoPlainFile) {
    TempFolder launcher;
    Result<VersionStaging> staging = VersionStaging::begin(launcher.path());
    ASSERT_TRUE(staging);
    // The name .installed belongs to the record itself, and a line break inside a name would split
    // its line in the record.
    for (std::string_view name : {"", ".", "..", "a/b", ".installed", "a\nb"})
        EXPECT_FALSE(staging->add_bytes(name, bytes_of("x"))) << name;
    EXPECT_TRUE(staging->record().empty());
}

// "." would make the versions folder itself the version folder.
TEST(VersionStaging, RefusesAVersionNameOutsideTheRule) {
    TempFolder launcher;
    // An installed version has to be there beforehand, so that the check after the loop can show
    // that no refused name disturbed the versions folder.
    write_file(launcher / "versions/0.0.3/varlo", "client");
    write_file(launcher / "versions/0.0.3/.installed", "");
    for (std::string_view version : {".", "..", "", "a/b", "-x"}) {
        // Each round has a staging of its own, dropped at the end of the round, so the refused
        // files are gone by the final check.
        Result<VersionStaging> staging = VersionStaging::begin(launcher.path());
        ASSERT_TRUE(staging);
        // Adding the file succeeds, which leaves the version name as the reason for the refusal.
        ASSERT_TRUE(staging->add_bytes("varlo", bytes_of("client")));
        Result<std::filesystem::path> folder = staging->install_as(version);
        ASSERT_FALSE(folder) << version;
        EXPECT_EQ(folder.error(), fmt::format("{} isn't a version name", version));
    }
    EXPECT_EQ(installed_versions(launcher.path()), std::vector<std::string>{"0.0.3"});
    EXPECT_TRUE(entries_of(launcher / "staging").empty());
}

// A write that fails part way (tests run as root: only a size limit stops
// a write) leaves no file; dropping the staging leaves no folder.
TEST(VersionStaging, AFailedCopyLeavesNothing) {
    TempFolder launcher;
    // The file is three times the size limit set below, so the copy gets its first million bytes
    // at most before it fails.
    write_file(launcher / "build/varlo", std::string(3'000'000, 'c'));
    {
        Result<VersionStaging> staging = VersionStaging::begin(launcher.path());
        ASSERT_TRUE(staging);
        {
            // The cap lasts only for this inner block, so the failures after it come from the
            // sources themselves: one missing, one a folder.
            testing::FileSizeCap cap(1'000'000);
            Status copied = staging->add_copy("varlo", launcher / "build/varlo");
            ASSERT_FALSE(copied);
            EXPECT_EQ(copied.error(), "File too large");
        }
        // Checked while the staging is alive, so the part-written file was removed by the failed
        // copy and not by the destructor.
        EXPECT_TRUE(entries_of(staging->folder()).empty());
        Status missing = staging->add_copy("varlo-ds", launcher / "build/varlo-ds");
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error(), "No such file or directory");
        EXPECT_FALSE(staging->add_copy("varlo-ds", launcher / "build"));
        EXPECT_TRUE(staging->record().empty());
    }
    EXPECT_TRUE(entries_of(launcher / "staging").empty());
    // The versions folder isn't made before an install, so failed copies leave no trace of it.
    EXPECT_FALSE(std::filesystem::exists(launcher / "versions"));
}

}  // namespace
}  // namespace varlo
