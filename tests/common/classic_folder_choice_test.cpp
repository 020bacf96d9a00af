#include "common/classic_folder_choice.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;
using Lines = std::vector<std::string>;

// A home of its own, so the data folder is <temp>/.varlo.
class ClassicFolderChoiceTest : public ::testing::Test {
protected:
    ClassicFolderChoiceTest() {
        env.set("HOME", temp.path().string());
        env.unset("LOCALAPPDATA");
    }
    fs::path stored_file() const { return temp / ".varlo" / "qlpath.txt"; }
    std::string stored() const {
        Result<std::string> text = read_whole_file(stored_file());
        return text ? *text : "<none>";
    }

    TempFolder temp;
    testing::ScopedEnv env;
};

TEST_F(ClassicFolderChoiceTest, AQuotedFolderWithSpacesIsStoredWithoutALineEnd) {
    fs::create_directories(temp / "a b" / "x" / "baseq3");
    const std::string folder = (temp / "a b" / "x").string();
    EXPECT_EQ(qlpath_command("  \"" + folder + "\"  "), Lines{"quake live: " + folder + " (restart varlo to use it)"});
    EXPECT_EQ(stored(), folder);
}

TEST_F(ClassicFolderChoiceTest, TheBaseq3FolderItselfStoresItsParent) {
    fs::create_directories(temp / "ql" / "baseq3");
    EXPECT_EQ(set_classic_folder((temp / "ql" / "baseq3").string()),
              ClassicFolderChoice(ClassicFolderStored{temp / "ql"}));
    EXPECT_EQ(stored(), (temp / "ql").string());
}

TEST_F(ClassicFolderChoiceTest, AFolderWithoutBaseq3IsRefusedAndTheOldFileKept) {
    write_file(stored_file(), "/old/choice");
    fs::create_directories(temp / "empty");
    const std::string folder = (temp / "empty").string();
    EXPECT_EQ(qlpath_command("\"" + folder + "\""), Lines{"no Quake Live (baseq3 folder) in " + folder});
    EXPECT_EQ(stored(), "/old/choice");
}

TEST_F(ClassicFolderChoiceTest, AutoAndDefaultForgetTheChoiceAndSaySoEvenWithNothingStored) {
    const Lines again{"quake live: looking for it ourselves again (restart varlo)"};
    EXPECT_EQ(qlpath_command("auto"), again);
    EXPECT_FALSE(fs::exists(stored_file()));
    write_file(stored_file(), "/old/choice");
    EXPECT_EQ(qlpath_command("default"), again);
    EXPECT_FALSE(fs::exists(stored_file()));
}

TEST_F(ClassicFolderChoiceTest, AnEmptyArgumentRemovesTheFile) {
    write_file(stored_file(), "/old/choice");
    EXPECT_EQ(set_classic_folder(" \"\" "), ClassicFolderChoice(ClassicFolderForgotten{}));
    EXPECT_FALSE(fs::exists(stored_file()));
}

TEST_F(ClassicFolderChoiceTest, QuotesAloneAsTheCommandsArgumentChangeNothing) {
    write_file(stored_file(), "/old/choice");
    EXPECT_EQ(qlpath_command("\"\""), Lines{});
    EXPECT_EQ(stored(), "/old/choice");
}

TEST_F(ClassicFolderChoiceTest, AFailedSaveSaysWhyAndStoresNothing) {
    fs::create_directories(temp / "ql" / "baseq3");
    // The data folder is a file, so the new qlpath.txt cannot be made in it.
    write_file(temp / ".varlo", "in the way");
    ClassicFolderChoice choice = set_classic_folder((temp / "ql").string());
    ASSERT_TRUE(std::holds_alternative<ClassicFolderMessage>(choice));
    EXPECT_TRUE(std::get<ClassicFolderMessage>(choice).text.starts_with("can't save it: "));
}

TEST_F(ClassicFolderChoiceTest, NoArgumentShowsTheStoredFolder) {
    fs::create_directories(temp / "ql" / "baseq3");
    write_file(stored_file(), (temp / "ql").string());
    EXPECT_EQ(qlpath_command(""), Lines{"quake live: " + (temp / "ql").string()});
}

TEST_F(ClassicFolderChoiceTest, NotFoundNamesTheFirstSteamPlaceLookedIn) {
    const std::string folder = (temp / ".local/share/Steam/steamapps/common/Quake Live").string();
    EXPECT_EQ(qlpath_command(""), Lines{"quake live not found (looked in " + folder + "). set it: qlpath <folder>"});
}

}  // namespace
}  // namespace varlo
