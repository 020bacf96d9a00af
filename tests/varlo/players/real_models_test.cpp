// The loaders on the free game data's own models (see
// tests/support/test_data.hpp); skipped when the data was not fetched.

#include <gtest/gtest.h>

#include "model/posing.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"
#include "tests/varlo/players/model_folders.hpp"
#include "varlo/players/model_list.hpp"
#include "varlo/players/player_model_loader.hpp"
#include "varlo/players/weapon_model_loader.hpp"

namespace varlo::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Gives each test a fresh temporary folder with the archives in its classic part and an index of
// files over both folders. The members keep what the loaders create and report.
class RealModels : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<fs::path> pk3s;
        for (const char* name : {"pak0.pk3", "pak6-patch088.pk3"}) {
            std::optional<fs::path> pk3 = game_pk3(name);
            // Skipping here leaves SetUp at once and the test body isn't run, so no test sees an
            // index that was never built.
            if (!pk3) GTEST_SKIP() << missing_game_data(name);
            pk3s.push_back(*pk3);
        }
        files = build_game_files(temp / "data", make_classic_folder(temp / "classic", pk3s));
    }

    TempFolder temp;
    GameFiles files;
    TextureLog textures;
    ReportLog report;
};

TEST_F(RealModels, SargeHas25AnimationsAndNoBrightSkin) {
    Result<PlayerModel> sarge = load_player_model("sarge", "default", textures.creator(), files);
    ASSERT_TRUE(sarge) << sarge.error();
    EXPECT_EQ(sarge->footsteps, "normal");
    // Entry 11 belongs to the torso and keeps its number. The legs' entries count from the lower
    // model's own start, so 153 becomes 90 and 234 becomes 171.
    EXPECT_EQ(sarge->animations[11].first_frame, 151u);
    EXPECT_EQ(sarge->animations[13].first_frame, 153u - 63) << "legs re-based past the 63 torso frames";
    EXPECT_EQ(sarge->animations[22].first_frame, 234u - 63);
    EXPECT_EQ(sarge->animations[24].looping_frames, 7u);
    EXPECT_EQ(sarge->image_parts, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(sarge->texture_ids, (std::vector<std::size_t>{0, 1, 2}));
    const float height = model_standing_height(*sarge);
    // The margin allows for rounding, as a model may stand exactly at a limit.
    EXPECT_GE(height, player_min_height - 1e-3f);
    EXPECT_LE(height, player_max_height + 1e-3f);

    // Asked for directly, a missing bright skin is an error.
    Result<PlayerModel> bright = load_player_model("sarge", "bright", textures.creator(), files);
    ASSERT_FALSE(bright);
    EXPECT_EQ(bright.error(), "no lower_bright.skin");

    PlayerModelList models;
    Result<FoundModel> found = find_or_load_player_model(models, "Sarge", textures.creator(), files);
    ASSERT_TRUE(found) << found.error();
    // Through the list the same lack is no failure: the model is kept with an empty bright
    // pointer. Its name stays in the letter case it was asked for.
    EXPECT_EQ(models[0].bright, nullptr);
    EXPECT_EQ(models[0].name, "Sarge");
}

// A model that can't be loaded costs one report line and is left out. The second is still tried
// after the first has failed.
TEST_F(RealModels, StartUpFindsNeitherBuiltInModel) {
    PlayerModelList models;
    load_startup_player_models(models, textures.creator(), files, report.sink());
    EXPECT_EQ(report.lines, (Lines{"player model keel: no animation.cfg", "player model santa: no animation.cfg"}));
    EXPECT_TRUE(models.empty());
}

TEST_F(RealModels, TheLightningGunHasAFlashAndTheGauntletABarrel) {
    const WeaponModels weapons = load_startup_weapon_models(textures.creator(), files, report.sink());
    // The text after << is evaluated only when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(report.lines.empty()) << report.lines.front();
    ASSERT_TRUE(weapons.lightning_gun);
    EXPECT_EQ(weapons.lightning_gun->barrel, std::nullopt);
    // Barrel and flash are indices into parts. The gun itself is part 0, so the first extra part
    // is 1.
    ASSERT_EQ(weapons.lightning_gun->flash, 1u);
    ASSERT_TRUE(weapons.knife);
    EXPECT_EQ(weapons.knife->barrel, 1u);
    EXPECT_EQ(weapons.knife->flash, std::nullopt);
    EXPECT_FALSE(weapons.knife->images.empty()) << "the gauntlet's .TGA images";
    const std::array<float, 3> flash = find_flash_tag(*weapons.lightning_gun);
    EXPECT_GT(flash[0], 10.0f);

    // The library's own data folder wins: a gun of our own there is loaded
    // in place of the archive's.
    write_weapon_folder(temp / "data", "lightning", false, false);
    // The index has to be built again to take in the folder just written.
    GameFiles with_own = build_game_files(temp / "data", temp / "classic");
    // An empty flash name means the flash that goes with the gun's own name, looked up file by
    // file and so found in the archive.
    std::optional<WeaponModel> own = change_lightning_gun("lightning", "", textures.creator(), with_own, report.sink());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->parts.size(), 2u) << "our gun with the archive's flash";
    EXPECT_EQ(own->parts[0].model.surfaces[0].name, "models/weapons2/lightning/lightning");
    EXPECT_EQ(report.lines, (Lines{"lightning gun: lightning"}));
}

}  // namespace
}  // namespace varlo::testing
