// Loading one player model from a generated folder: what the model holds,
// the scale that brings every model to 50.4 .. 61.6 units, each failure
// text, textures in image order with a renderer that fails, and the data
// folder's copy winning over a pk3's.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/pk3_writer.hpp"
#include "tests/support/test_data.hpp"
#include "tests/varlo/players/model_folders.hpp"
#include "varlo/players/player_model_loader.hpp"

namespace varlo::testing {
namespace {

namespace fs = std::filesystem;

TEST(PlayerModel, LoadsTheFolderWithItsTableFootstepsAndTextures) {
    DataFolder folder;
    write_player_folder(folder.data(), {"keel"});
    GameFiles files = folder.files();
    TextureLog textures;
    // Starting at 7 keeps texture ids apart from image indices, so mixing up the two would show in
    // the checks below.
    textures.first_id = 7;
    Result<PlayerModel> model = load_player_model("keel", "default", textures.creator(), files);
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(model->name, "keel");
    EXPECT_EQ(model->footsteps, "boot");
    EXPECT_EQ(model->animations[6].first_frame, 60u);
    EXPECT_EQ(model->animations[13].first_frame, 60u) << "legs re-based by 200 - 60";
    // Entry 24 is 310 in the file and loses the same 140, which leaves 170.
    EXPECT_EQ(model->animations[24].first_frame, 170u);
    EXPECT_EQ(model->animations[24].fps, 20.0f);
    EXPECT_EQ(model->lower.model.surfaces.size(), 1u);
    // The lower and upper parts take images 0 and 1, so the head's single surface points at 2.
    EXPECT_EQ(model->head.surface_textures, (std::vector<std::optional<std::size_t>>{2}));
    // Each part decodes the image it names for itself, so it can be
    // coloured per part; ids follow image order.
    EXPECT_EQ(model->image_parts, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(model->texture_ids, (std::vector<std::size_t>{7, 8, 9}));
    EXPECT_EQ(textures.made, (std::vector<std::pair<std::uint32_t, std::uint32_t>>(3, {2, 1})));
    // Loading one skin does not fetch the bright variant; find_or_load_player_model is what
    // attaches it.
    EXPECT_EQ(model->bright, nullptr);
}

TEST(PlayerModel, ScaledToStandBetween50And62UnitsAboutItsFeet) {
    const struct {
        float low, high;
        float scale;
        float drawn;
    } cases[] = {
        {-24, 16, 50.4f / 40, 50.4f},  // 40 tall: 1.26
        {-40, 40, 61.6f / 80, 61.6f},  // 80 tall: 0.77
        {-24, 32, 1, 56},
        {-2, -1.5f, 50.4f, 25.2f},     // below 1 unit, divided by 1
    };
    for (const auto& c : cases) {
        DataFolder folder;
        write_player_folder(folder.data(), {.name = "keel", .low = c.low, .high = c.high});
        GameFiles files = folder.files();
        TextureLog textures;
        Result<PlayerModel> model = load_player_model("keel", "default", textures.creator(), files);
        ASSERT_TRUE(model) << model.error();
        EXPECT_FLOAT_EQ(model->scale, c.scale) << c.high - c.low;
        // These z values are whole numbers of 1/64 units, so they come back from the MD3 file
        // exactly and can be compared without a tolerance.
        EXPECT_EQ(model->pivot_height, c.low);
        EXPECT_NEAR(model_standing_height(*model), c.drawn, 1e-3) << c.high - c.low;
    }
}

TEST(PlayerModel, FailureTexts) {
    // Apart from the first and last rows, each row writes a complete folder and then spoils one
    // file, so the text can be traced to that file. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    const struct {
        const char* what;
        void (*prepare)(const fs::path& data);
        const char* error;
    } cases[] = {
        {"no folder", [](const fs::path&) {}, "no animation.cfg"},
        {"short table",
         [](const fs::path& data) {
             write_player_folder(data, {"keel"});
             write_file(data / "models/players/keel/animation.cfg", animation_cfg(24));
         },
         "animation.cfg has 24 animations, need 25"},
        {"no upper part",
         [](const fs::path& data) {
             write_player_folder(data, {"keel"});
             fs::remove(data / "models/players/keel/upper.md3");
         },
         "no upper.md3"},
        {"broken head",
         [](const fs::path& data) {
             write_player_folder(data, {"keel"});
             // These four bytes are the MD3 signature with nothing after it. The reader's own
             // message comes back with the part's file name in front.
             write_file(data / "models/players/keel/head.md3", "IDP3");
         },
         "head.md3: md3 file too short"},
        {"no skin",
         [](const fs::path& data) {
             write_player_folder(data, {"keel"});
             fs::remove(data / "models/players/keel/lower_default.skin");
         },
         "no lower_default.skin"},
        {"no image", [](const fs::path& data) { write_player_folder(data, {.name = "keel", .textures = false}); },
         "none of the skin's textures could be read"},
    };
    for (const auto& c : cases) {
        DataFolder folder;
        // The folder must be in its final state before the game files are built from it.
        c.prepare(folder.data());
        GameFiles files = folder.files();
        TextureLog textures;
        Result<PlayerModel> model = load_player_model("keel", "default", textures.creator(), files);
        ASSERT_FALSE(model) << c.what;
        EXPECT_EQ(model.error(), c.error) << c.what;
        // In these cases the load fails before the renderer is asked for a texture, so nothing is
        // left over in it.
        EXPECT_TRUE(textures.made.empty()) << c.what;
    }
}

TEST(PlayerModel, ARendererFailureEndsTheLoadAndKeepsEarlierTextures) {
    DataFolder folder;
    write_player_folder(folder.data(), {"keel"});
    GameFiles files = folder.files();
    TextureLog textures;
    // The lower and upper images succeed and the head's, the third, is refused. The renderer's
    // text is passed on unchanged, and the two textures already made stay in the log.
    textures.fail_after = 2;
    Result<PlayerModel> model = load_player_model("keel", "default", textures.creator(), files);
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error(), "out of texture memory");
    EXPECT_EQ(textures.made.size(), 2u);
}

TEST(PlayerModel, TheDataFolderWinsOverAPk3) {
    TempFolder temp;
    write_player_folder(temp / "data", {"keel"});
    // The same path exists in both sources with different footsteps, so the value loaded tells
    // which one was read.
    write_file(temp / "data/models/players/keel/animation.cfg", animation_cfg(25, "footsteps flesh"));
    write_pk3(temp / "pak0.pk3", {{"models/players/keel/animation.cfg", animation_cfg(25, "footsteps metal")},
                                  {"models/players/other/animation.cfg", animation_cfg(25, "footsteps metal")}});
    GameFiles files = build_game_files(temp / "data", make_classic_folder(temp / "classic", {temp / "pak0.pk3"}));
    TextureLog textures;
    Result<PlayerModel> model = load_player_model("keel", "default", textures.creator(), files);
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(model->footsteps, "flesh");
    // The pk3's table is found for a folder that has only that.
    Result<PlayerModel> other = load_player_model("other", "default", textures.creator(), files);
    ASSERT_FALSE(other);
    // Getting as far as the missing lower part proves that the table was read from the pk3;
    // otherwise the error would be "no animation.cfg".
    EXPECT_EQ(other.error(), "no lower.md3");
}

}  // namespace
}  // namespace varlo::testing
