// The game files and the map list on real free game data (see
// tests/support/test_data.hpp); skipped when the data was not fetched.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/classic_folder.hpp"
#include "common/data_folder.hpp"
#include "common/game_files.hpp"
#include "common/map_list.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;

uint32_t crc_of(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// A temporary HOME whose qlpath.txt names a classic folder of links to the
// two real pk3s.
class RealGameData : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"pak0.pk3", "pak6-patch088.pk3"}) {
            std::optional<fs::path> pk3 = testing::game_pk3(name);
            if (!pk3) GTEST_SKIP() << testing::missing_game_data(name);
            pk3s.push_back(*pk3);
        }
        testing::make_classic_folder(temp / "classic", pk3s);
        env.unset("LOCALAPPDATA");
        env.set("HOME", (temp / "home").string());
        testing::write_file(temp / "home" / ".varlo" / "qlpath.txt", (temp / "classic" / "baseq3").string() + "\n");
        files = build_game_files(data_folder(), find_classic_folder());
    }

    testing::TempFolder temp;
    testing::ScopedEnv env;
    std::vector<fs::path> pk3s;
    GameFiles files;
};

TEST_F(RealGameData, TheSearchFindsTheClassicFolderAndBothArchives) {
    ASSERT_EQ(files.sources.size(), 3u);
    EXPECT_EQ(std::get<ArchiveSource>(files.sources[1]).path.filename(), "pak6-patch088.pk3");
    EXPECT_EQ(std::get<ArchiveSource>(files.sources[2]).path.filename(), "pak0.pk3");
}

TEST_F(RealGameData, MapListOfThePatchArchive) {
    std::vector<std::string> expected{
        "aggressor",    "am_galmevish2", "am_lavaarena",  "am_lavactf",     "am_lavactfxl", "am_mckinleyish2",
        "am_spacecont", "am_thornish",   "am_underworks2", "cbctf1",        "czest1dm",     "czest2ctf",
        "czest3ctf",    "delta",         "mlca1",          "mlctf1beta",    "oa_bases3",    "oa_bases3p3ta",
        "oa_bases3plus3", "oa_bases7",   "oa_ctf2",        "oa_ctf2old",    "oa_ctf4ish",   "oa_koth1",
        "oa_koth2",     "oa_minia",      "oa_shouse",      "oa_spirit3",    "oa_thor",      "oasago1",
        "oasago2",      "ps37ctf2",      "ps9ctf",         "pul1ctf",       "pul1duel-oa",  "pxlfan",
        "sleekgrinder", "slimefac"};
    EXPECT_EQ(list_maps(files), expected);
}

TEST_F(RealGameData, ReadsADeflatedTexture) {
    std::optional<std::vector<uint8_t>> lag = read_game_file(files, "gfx/2d/lag.tga");
    ASSERT_TRUE(lag.has_value());
    EXPECT_EQ(lag->size(), 49196u);
    EXPECT_EQ(crc_of(*lag), 0x61d4f045u);
}

TEST_F(RealGameData, FindsAnUpperCaseStoredNameByItsLowerCasePath) {
    std::optional<std::vector<uint8_t>> skin = read_game_file(files, "models/weapons2/gauntlet/gauntlet1.tga");
    ASSERT_TRUE(skin.has_value());
    EXPECT_EQ(skin->size(), 786450u);
    EXPECT_EQ(crc_of(*skin), 0x1c42b518u);
    const auto& index = std::get<ArchiveSource>(files.sources[2]).names;
    EXPECT_EQ(index.at("models/weapons2/gauntlet/gauntlet1.tga").name, "models/weapons2/gauntlet/gauntlet1.TGA");
}

TEST_F(RealGameData, ThePlayersOwnMapHidesTheArchivedOne) {
    testing::write_file(temp / "home" / ".varlo" / "Maps" / "Aggressor.bsp", "mine");
    std::optional<std::vector<uint8_t>> map = read_game_file(files, "maps/aggressor.bsp");
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(std::string(map->begin(), map->end()), "mine");
    fs::remove(temp / "home" / ".varlo" / "Maps" / "Aggressor.bsp");
    map = read_game_file(files, "maps/aggressor.bsp");
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->size(), 777072u);
    EXPECT_EQ(std::string(map->begin(), map->begin() + 4), "IBSP");
}

}  // namespace
}  // namespace varlo
