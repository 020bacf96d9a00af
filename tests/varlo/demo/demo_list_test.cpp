// The replay viewer's list of demo files, read from both folders of a data
// folder in a temporary HOME: which files count as demos, what each entry
// says, and the order.

#include "varlo/demo/demo_list.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/version_tag.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo/demo/demo_test_bytes.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::bytes_of;
using test::DemoBytesBuilder;

// Points HOME at a temporary folder and removes LOCALAPPDATA, so that list_demos looks in the
// .varlo folder there and not in the data of whoever runs the tests.
struct DemoList : ::testing::Test {
    testing::TempFolder home;
    testing::ScopedEnv env;
    std::filesystem::path data;
    // Taken once per test, so the gap between two files' times is exactly the difference of their
    // offsets.
    const std::filesystem::file_time_type base = std::filesystem::file_time_type::clock::now() - 24h;

    DemoList() {
        env.unset("LOCALAPPDATA");
        env.set("HOME", home.path().string());
        data = home / ".varlo";
    }

    // A demo file last written `seconds_after_base` after `base`.
    void put(const std::string& folder, const std::string& file, const std::vector<std::uint8_t>& bytes,
             int seconds_after_base) const {
        testing::write_file(data / folder / file, std::string(bytes.begin(), bytes.end()));
        // Has to follow the write, which sets the time to now.
        std::filesystem::last_write_time(data / folder / file, base + std::chrono::seconds(seconds_after_base));
    }

    // Folds the folder into the name, so one comparison checks the selection, the order and the
    // origin.
    std::vector<std::string> names(const std::vector<DemoListEntry>& demos) const {
        std::vector<std::string> out;
        for (const DemoListEntry& demo : demos) out.push_back(demo.name + (demo.server_demo ? " (server)" : ""));
        return out;
    }
};

TEST_F(DemoList, MissingFoldersGiveNone) { EXPECT_TRUE(list_demos().empty()); }

// Only the name and the file type decide what is listed: an extension in capitals, a bare
// extension, a name that isn't UTF-8 and a folder all drop out. The rest come by time: 14, 10,
// then 5 seconds after base.
TEST_F(DemoList, ListsDemoFilesOnlyNewestFirst) {
    const std::vector<std::uint8_t> demo = DemoBytesBuilder{}.header().bytes;
    put("demos", "x.vdemo", demo, 10);
    put("demos", ".vdemo", demo, 11);
    put("demos", "x.VDEMO", demo, 12);
    put("demos", "x.dem", demo, 13);
    put("demos", "damaged.vdemo", bytes_of("VDEX not a demo"), 14);
    put("demos", "old version.vdemo", DemoBytesBuilder{}.header("VDEM", 1, bytes_of("0.0.1")).bytes, 5);
    put("demos", std::string("bad\xff.vdemo"), demo, 15);
    std::filesystem::create_directories(data / "demos" / "folder.vdemo");

    const std::vector<DemoListEntry> demos = list_demos();
    ASSERT_EQ(names(demos), (std::vector<std::string>{"damaged", "x", "old version"}));
    // Damaged content doesn't keep a file off the list; it only leaves the version empty.
    EXPECT_EQ(demos[0].version, "");
    EXPECT_EQ(demos[0].size, 15u);
    EXPECT_EQ(demos[1].version, version_tag);
    EXPECT_EQ(demos[1].size, demo.size());
    EXPECT_FALSE(demos[1].server_demo);
    EXPECT_EQ(demos[2].version, "0.0.1");
    EXPECT_EQ(demos[1].modified - demos[2].modified, 50'000'000u);  // 5 s in 100 ns units
}

TEST_F(DemoList, ANameInBothFoldersIsListedTwiceAndEqualTimesKeepTheFolderOrder) {
    const std::vector<std::uint8_t> demo = DemoBytesBuilder{}.header().bytes;
    // The server copy is written first, so the order in which the files were made can't explain
    // why the demos copy leads at equal times.
    put("serverdemos", "both.vdemo", demo, 20);
    put("demos", "both.vdemo", demo, 20);
    put("serverdemos", "newest.vdemo", demo, 30);
    EXPECT_EQ(names(list_demos()), (std::vector<std::string>{"newest (server)", "both", "both (server)"}));
}

TEST(DemoFileTimes, CountFrom1601In100Nanoseconds) {
    using std::chrono::system_clock;
    // The seconds from 1601 to 1970 are 11,644,473,600, and each has 10,000,000 units. A day is
    // 864,000,000,000 units, so times before 1970 still fit an unsigned number.
    EXPECT_EQ(file_time_of(system_clock::time_point{}), 116'444'736'000'000'000u);
    EXPECT_EQ(file_time_of(system_clock::time_point{} + 1s), 116'444'736'010'000'000u);
    EXPECT_EQ(file_time_of(system_clock::time_point{} - std::chrono::hours(24)), 116'444'736'000'000'000u - 864'000'000'000u);
}

// The extension must match in letter case and stand at the very end. The rest comes back
// unchanged, even with characters such as a semicolon that a console line could treat specially.
TEST(DemoFileNames, NeedACharacterBeforeTheExtension) {
    EXPECT_EQ(demo_name_of_file("x.vdemo"), "x");
    EXPECT_EQ(demo_name_of_file("x; quit.vdemo"), "x; quit");
    EXPECT_EQ(demo_name_of_file(".vdemo"), std::nullopt);
    EXPECT_EQ(demo_name_of_file("x.VDEMO"), std::nullopt);
    EXPECT_EQ(demo_name_of_file("x.vdemo.bak"), std::nullopt);
}

}  // namespace
}  // namespace varlo
