/*
 * Checks how the launcher in a folder is replaced by the one that came with a newer installed
 * version. Each test fills a temporary launcher folder through the real staging and install steps,
 * runs the update as version 0.0.4-p17, then compares both the result and the files left in the
 * folder. Tests that alter a version's launcher do so after installing it, because the update
 * holds the file against what was recorded at install time.
 */
#include "varlo-launcher/self_update.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/support/file_size_cap.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo-launcher/versions/version_staging.hpp"

namespace varlo {
namespace {

using testing::TempFolder;
using testing::write_file;

// A view, not a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class SelfUpdate : public ::testing::Test {
protected:
    SelfUpdate() { write_file(launcher_ / "varlo-launcher", "running launcher"); }

    // A version installed through the install step, with a launcher when
    // one is given.
    void install(const std::string& version, std::optional<std::string> launcher = std::nullopt) {
        // The files are added to a staging folder first and become a version only with install_as.
        // A failed ASSERT here leaves just this helper, not the test that called it.
        Result<VersionStaging> staging = VersionStaging::begin(launcher_.path());
        ASSERT_TRUE(staging);
        ASSERT_TRUE(staging->add_bytes("varlo", bytes_of("client")));
        if (launcher) {
            ASSERT_TRUE(staging->add_bytes("varlo-launcher", bytes_of(*launcher)));
        }
        ASSERT_TRUE(staging->install_as(version));
    }

    std::vector<std::string> launcher_folder_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(launcher_.path()))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are compared
        // with a list.
        std::ranges::sort(names);
        return names;
    }

    // The running version is fixed, so 0.0.5 and 0.0.5-p18 count as newer, while 0.0.3 and
    // 0.0.4-p17 itself do not.
    SelfUpdateResult update() { return self_update_launcher(launcher_.path(), "0.0.4-p17"); }

    std::string mismatch(const std::string& version) const {
        return fmt::format(
            "can't update the launcher: {}/versions/{}/varlo-launcher doesn't match how version {} was installed",
            launcher_.path().string(), version, version);
    }

    TempFolder launcher_;
};

// The installed 0.0.4-p17 holds other bytes than the running launcher, yet nothing is replaced:
// the version decides, not the content.
TEST_F(SelfUpdate, NothingNewer) {
    install("0.0.4-p17", "same launcher");
    install("0.0.3", "older launcher");
    EXPECT_EQ(update(), SelfUpdateResult(NothingToUpdate{}));
    EXPECT_EQ(read_whole_file(launcher_ / "varlo-launcher").value(), "running launcher");
}

// The running launcher moves to varlo-launcher.old and takes the place of the one left there
// earlier, so one old launcher is kept at most.
TEST_F(SelfUpdate, ANewerVerifiedLauncherTakesThePlace) {
    write_file(launcher_ / "varlo-launcher.old", "a launcher replaced long ago");
    install("0.0.5-p18", "new launcher");
    EXPECT_EQ(update(), SelfUpdateResult(LauncherUpdated{"0.0.5-p18"}));
    EXPECT_EQ(read_whole_file(launcher_ / "varlo-launcher").value(), "new launcher");
    EXPECT_EQ(read_whole_file(launcher_ / "varlo-launcher.old").value(), "running launcher");
    // The new file must be executable or it could not be started; the mask leaves only the
    // permission bits to compare.
    EXPECT_EQ(std::filesystem::status(launcher_ / "varlo-launcher").permissions() & std::filesystem::perms::mask,
              std::filesystem::perms(0755));
    // A full listing also shows that no temporary copy stays behind.
    EXPECT_EQ(launcher_folder_entries(),
              (std::vector<std::string>{"staging", "varlo-launcher", "varlo-launcher.old", "versions"}));
}

TEST_F(SelfUpdate, AChangedOrUnrecordedLauncherIsRefused) {
    install("0.0.5-p18", "new launcher");
    write_file(launcher_ / "versions/0.0.5-p18/varlo-launcher", "changed since");
    EXPECT_EQ(update(), SelfUpdateResult(LauncherUpdateFailed{mismatch("0.0.5-p18")}));
    EXPECT_EQ(read_whole_file(launcher_ / "varlo-launcher").value(), "running launcher");
    EXPECT_EQ(launcher_folder_entries(), (std::vector<std::string>{"staging", "varlo-launcher", "versions"}));

    // 0.0.6 is newer than the altered 0.0.5-p18 still in the folder, so it is now the one
    // examined. It was installed without a launcher, so the file added afterwards has no record
    // and gets the same message as a changed one.
    install("0.0.6", std::nullopt);
    write_file(launcher_ / "versions/0.0.6/varlo-launcher", "never recorded");
    EXPECT_EQ(update(), SelfUpdateResult(LauncherUpdateFailed{mismatch("0.0.6")}));
    EXPECT_EQ(launcher_folder_entries(), (std::vector<std::string>{"staging", "varlo-launcher", "versions"}));
}

// Only the newest version is looked at.
TEST_F(SelfUpdate, TheNewestWithoutALauncher) {
    install("0.0.5", "new launcher");
    install("0.0.6", std::nullopt);
    EXPECT_EQ(update(), SelfUpdateResult(NothingToUpdate{}));
    EXPECT_EQ(read_whole_file(launcher_ / "varlo-launcher").value(), "running launcher");
}

// An old launcher that cannot go (here a folder with something in it)
// means nothing to do until a later start.
TEST_F(SelfUpdate, AnOldLauncherThatStays) {
    // The file inside makes varlo-launcher.old a folder that is not empty, which neither a rename
    // over it nor a plain remove can clear.
    write_file(launcher_ / "varlo-launcher.old/held", "");
    install("0.0.5", "new launcher");
    EXPECT_EQ(update(), SelfUpdateResult(NothingToUpdate{}));
    EXPECT_EQ(read_whole_file(launcher_ / "varlo-launcher").value(), "running launcher");
}

TEST_F(SelfUpdate, NoLauncherFileInTheFolder) {
    std::filesystem::remove(launcher_ / "varlo-launcher");
    install("0.0.5", "new launcher");
    EXPECT_EQ(update(), SelfUpdateResult(LauncherUpdateFailed{"can't update the launcher: No such file or directory"}));
    // The new launcher is not put into the empty place: without a file to replace, the update
    // fails and adds nothing.
    EXPECT_EQ(launcher_folder_entries(), (std::vector<std::string>{"staging", "versions"}));
}

// A copy that fails part way (tests run as root, so only a size limit
// stops a write) leaves no temporary file and the running launcher as it
// was.
TEST_F(SelfUpdate, ACopyFailingPartWay) {
    // Installed before the cap is set, so the 2,000,000 bytes get into the version whole and only
    // the update's copy runs into the limit of 1,000,000.
    install("0.0.5", std::string(2'000'000, 'n'));
    SelfUpdateResult result;
    {
        testing::FileSizeCap cap(1'000'000);
        result = update();
    }
    EXPECT_EQ(result, SelfUpdateResult(LauncherUpdateFailed{"can't update the launcher: File too large"}));
    EXPECT_EQ(read_whole_file(launcher_ / "varlo-launcher").value(), "running launcher");
    EXPECT_EQ(launcher_folder_entries(), (std::vector<std::string>{"staging", "varlo-launcher", "versions"}));
}

}  // namespace
}  // namespace varlo
