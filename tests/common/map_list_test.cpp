#include "common/map_list.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;
using testing::write_pk3;
using Names = std::vector<std::string>;

class MapList : public ::testing::Test {
protected:
    MapList() {
        fs::create_directories(data);
        fs::create_directories(baseq3);
    }

    Names maps() { return list_maps(build_game_files(data, classic)); }

    TempFolder temp;
    fs::path data = temp / "data";
    fs::path classic = temp / "classic";
    fs::path baseq3 = classic / "baseq3";
};

TEST_F(MapList, NoMapsAnywhereIsAnEmptyList) {
    write_pk3(baseq3 / "pak0.pk3", {{"models/x.md3", ""}});
    EXPECT_EQ(maps(), Names{});
}

TEST_F(MapList, OneNameForAFolderFileAndAnArchiveEntryOfAnyCase) {
    write_file(data / "maps" / "Q3DM17.BSP", "");
    write_pk3(baseq3 / "pak0.pk3", {{"maps/q3dm17.bsp", ""}, {"MAPS/Q3DM17.bsp", ""}});
    write_pk3(baseq3 / "pak1.pk3", {{"maps/q3dm17.bsp", ""}});
    EXPECT_EQ(maps(), Names{"q3dm17"});
}

TEST_F(MapList, OnlyBspFilesDirectlyInMaps) {
    write_file(data / "maps" / "foo.bsp.bak", "");
    write_file(data / "maps" / "notes.txt", "");
    write_file(data / "maps" / "sub" / "deep.bsp", "");
    write_file(data / "top.bsp", "");
    write_pk3(baseq3 / "pak0.pk3", {{"maps/arena/foo.bsp", ""}, {"maps/foo.bsp", ""}, {"maps/x.bsp.txt", ""},
                                    {"levels/maps/y.bsp", ""}, {"maps/levelshots.jpg", ""}});
    EXPECT_EQ(maps(), Names{"foo"});
}

TEST_F(MapList, FolderEntriesAreNotCheckedToBeFiles) {
    fs::create_directories(data / "maps" / "folder.bsp");
    EXPECT_EQ(maps(), Names{"folder"});
}

TEST_F(MapList, EntriesWhoseStatusCannotBeReadAreSkipped) {
    write_file(data / "maps" / "a.bsp", "");
    write_file(data / "maps" / "z.bsp", "");
    fs::create_symlink("loop.bsp", data / "maps" / "loop.bsp");
    fs::create_symlink("gone.bsp", data / "maps" / "ghost.bsp");
    fs::create_symlink("nowhere", data / "Maps");
    EXPECT_EQ(maps(), (Names{"a", "z"}));
}

TEST_F(MapList, NamesAreSortedByBytes) {
    write_file(data / "maps" / "q3dm2.bsp", "");
    write_file(data / "maps" / "Q3DM10.bsp", "");
    write_pk3(baseq3 / "pak0.pk3", {{"maps/q3dm1.bsp", ""}, {"maps/_first.bsp", ""}, {"maps/q3dm1x.bsp", ""}});
    EXPECT_EQ(maps(), (Names{"_first", "q3dm1", "q3dm10", "q3dm1x", "q3dm2"}));
}

TEST_F(MapList, AMapsFolderOfAnyCaseInTheDataFolderIsListed) {
    write_file(data / "Maps" / "Mine.BSP", "");
    write_file(data / "MAPS" / "other.bsp", "");
    EXPECT_EQ(maps(), (Names{"mine", "other"}));
}

TEST_F(MapList, NonUtf8FolderNamesGetReplacementCharacters) {
    write_file(data / "maps" / "caf\xe9.bsp", "");
    EXPECT_EQ(maps(), Names{"caf\uFFFD"});
}

}  // namespace
}  // namespace varlo
