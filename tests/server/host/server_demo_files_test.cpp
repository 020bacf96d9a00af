/*
 * Checks how server demo files get their names, how a new file is created without touching an
 * existing entry, and how old files are deleted. The wall time is passed in and the time zone is
 * pinned, so names and ages do not depend on when or where the tests run. Creation and deletion
 * work on a real temporary folder, and the tests compare both the returned paths and what is left
 * on disk.
 */
#include "server/host/server_demo_files.hpp"

#include <chrono>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/time_zone.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using std::chrono::hours;
using std::chrono::seconds;
using SystemTime = std::chrono::system_clock::time_point;

// 2026-03-01 20:15:07 UTC.
const SystemTime evening{seconds(1'772'396'107)};


TEST(ServerDemoFileStem, LocalDateAndTimeThenMapThenNumber) {
    test::InZone utc("UTC");
    EXPECT_EQ(server_demo_file_stem(evening, "q3dm6", 1), "2026-03-01_20-15-07_q3dm6_server");
    EXPECT_EQ(server_demo_file_stem(evening, "q3dm6", 2), "2026-03-01_20-15-07_q3dm6_server2");
    // Parts of a second are cut off, not rounded: 20:15:07.999 still gives 20-15-07.
    EXPECT_EQ(server_demo_file_stem(evening + std::chrono::milliseconds(999), "square", 13),
              "2026-03-01_20-15-07_square_server13");
}

TEST(ServerDemoFileStem, FollowsTheLocalTimeZone) {
    // The sign in such a zone text is reversed: minus nine means east of UTC, so 20:15 becomes
    // 05:15 on March 2.
    test::InZone tokyo("JST-9");  // nine hours ahead: the next morning there
    EXPECT_EQ(server_demo_file_stem(evening, "square", 1), "2026-03-02_05-15-07_square_server");
}

// The folder is not created up front, and tests may point it elsewhere before the first call. It
// is declared after temp because its initial value is built from it.
struct DemoFolder : ::testing::Test {
    test::InZone utc{"UTC"};
    testing::TempFolder temp;
    std::filesystem::path folder = temp / "serverdemos";

    // On failure the test is marked failed and an empty path comes back, so the caller's
    // comparison fails as well instead of reading a missing result.
    std::filesystem::path create(SystemTime wall = evening) {
        auto file = create_server_demo_file(folder, wall, "square");
        EXPECT_TRUE(file) << file.error().path << ": " << file.error().error;
        return file ? file->path : std::filesystem::path{};
    }

    // Returns a set because directory order is unspecified. The folder must exist, or the iterator
    // throws.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }
};

TEST_F(DemoFolder, MissingFolderIsMadeWithItsParents) {
    folder = temp / "home" / ".varlo" / "serverdemos";
    EXPECT_EQ(create(), folder / "2026-03-01_20-15-07_square_server.vdemo");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "2026-03-01_20-15-07_square_server.vdemo"));
}

TEST_F(DemoFolder, FilesOfOneSecondAreNumberedFromTwo) {
    EXPECT_EQ(create().filename(), "2026-03-01_20-15-07_square_server.vdemo");
    EXPECT_EQ(create().filename(), "2026-03-01_20-15-07_square_server2.vdemo");
    EXPECT_EQ(create().filename(), "2026-03-01_20-15-07_square_server3.vdemo");
    // Numbering belongs to the full name, so the next second starts again without a number.
    EXPECT_EQ(create(evening + seconds(1)).filename(), "2026-03-01_20-15-08_square_server.vdemo");
}

TEST_F(DemoFolder, AnyEntryTakesTheName) {
    std::filesystem::create_directories(folder / "2026-03-01_20-15-07_square_server.vdemo");
    // The link's target does not exist. A check that follows links would call this name free, yet
    // it has to count as taken.
    std::filesystem::create_symlink(temp / "nowhere", folder / "2026-03-01_20-15-07_square_server2.vdemo");
    EXPECT_EQ(create().filename(), "2026-03-01_20-15-07_square_server3.vdemo");
}

TEST_F(DemoFolder, ExistingFileIsNeverOpened) {
    testing::write_file(folder / "2026-03-01_20-15-07_square_server.vdemo", "kept");
    create();
    EXPECT_EQ(std::filesystem::file_size(folder / "2026-03-01_20-15-07_square_server.vdemo"), 4u);
}

TEST_F(DemoFolder, FolderThatCannotBeMadeNamesItselfAndWhy) {
    testing::write_file(temp / "taken", "a file, not a folder");
    folder = temp / "taken" / "serverdemos";
    auto file = create_server_demo_file(folder, evening, "square");
    ASSERT_FALSE(file);
    // The error names the folder that could not be made, not the demo file that would have gone
    // into it.
    EXPECT_EQ(file.error().path, folder);
    EXPECT_EQ(file.error().error, "Not a directory");
}

// Deleting old demos

void age_file(const std::filesystem::path& path, SystemTime modified) {
    // File times use their own clock, whose epoch can differ from the system clock's, hence the
    // conversion.
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(modified));
}

struct OldDemos : DemoFolder {
    std::filesystem::path put(const std::string& name, std::chrono::seconds age) {
        const std::filesystem::path path = folder / name;
        testing::write_file(path, "demo");
        // Writing stamps the file with the present time, so the age has to be set afterwards. A
        // negative age puts it in the future.
        age_file(path, evening - age);
        return path;
    }

    // Runs the deletion with evening as the present, the same moment put counts ages back from,
    // and returns the names reported as deleted.
    std::set<std::string> deleted(float keep_days) {
        std::set<std::string> found;
        for (const std::filesystem::path& path : delete_old_server_demos(folder, keep_days, evening)) {
            EXPECT_EQ(path.parent_path(), folder);
            found.insert(path.filename().string());
        }
        return found;
    }
};

TEST_F(OldDemos, OlderThanTheDaysGo) {
    put("week.vdemo", hours(7 * 24) + seconds(1));
    // The limit is strict: a file of exactly 604,800 seconds stays and one second more deletes it.
    put("exactly.vdemo", hours(7 * 24));
    put("fresh.vdemo", hours(1));
    put("future.vdemo", -hours(1));
    EXPECT_EQ(deleted(7), (std::set<std::string>{"week.vdemo"}));
    EXPECT_EQ(names(), (std::set<std::string>{"exactly.vdemo", "fresh.vdemo", "future.vdemo"}));
}

TEST_F(OldDemos, FractionsOfADayCount) {
    put("thirteen.vdemo", hours(13));
    put("eleven.vdemo", hours(11));
    // Half a day is 12 hours, which falls between the two ages.
    EXPECT_EQ(deleted(0.5f), (std::set<std::string>{"thirteen.vdemo"}));
}

TEST_F(OldDemos, OnlyTheVdemoExtensionCounts) {
    const seconds year = hours(365 * 24);
    put("old.vdemo", year);
    put("old.VDEMO", year);
    put("old.vdemo.bak", year);
    put("old.txt", year);
    // A name that is only a dot and letters has no extension for std::filesystem, so this one
    // stays.
    put(".vdemo", year);
    std::filesystem::create_directories(folder / "folder.vdemo");
    // The directory is aged too, so that it is kept for being a directory and not for being new.
    age_file(folder / "folder.vdemo", evening - year);
    EXPECT_EQ(deleted(1), (std::set<std::string>{"old.vdemo"}));
    EXPECT_EQ(names(), (std::set<std::string>{"old.VDEMO", "old.vdemo.bak", "old.txt", ".vdemo", "folder.vdemo"}));
}

TEST_F(OldDemos, NoDaysOrNoNumberKeepsEverything) {
    put("ancient.vdemo", hours(24 * 365 * 30));
    // The last value is finite but far more days than a clock duration can hold, so it must be
    // caught before any conversion.
    for (const float keep_days : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(), 3e38f}) {
        EXPECT_TRUE(deleted(keep_days).empty()) << keep_days;
    }
    EXPECT_EQ(names(), (std::set<std::string>{"ancient.vdemo"}));
}

TEST_F(OldDemos, MissingFolderDeletesNothing) {
    folder = temp / "absent";
    EXPECT_TRUE(deleted(1).empty());
}

}  // namespace
}  // namespace varlo
