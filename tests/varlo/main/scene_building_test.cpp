// The frame's scene on the harness: draw_scene only in frames that show
// the game, with the camera's projection, the boxes while no player model
// is loaded, the hitbox lines, the shadows with a shadow texture, the
// first-person gun and who holds it, dead bodies darkened, the model
// slots' lines, and a renderer failure ending the client.

#include "varlo/view/scene_building.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "tests/varlo/players/model_folders.hpp"
#include "varlo/camera/beam_geometry.hpp"
#include "varlo/camera/view_camera.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;

const GameCommandHandlers no_handlers;

// ASSERT_TRUE returns only from this helper, so after a failed frame the calling test goes on with
// its next statement. The error text is read only when the frame failed.
void frame(ClientApp& app) {
    Result<FrameEnd> end = run_frame(app, no_handlers);
    ASSERT_TRUE(end.has_value()) << end.error();
}

// The result of find_cvar is dereferenced at once, so the name has to be a variable the console
// knows.
void set(ClientApp& app, std::string_view name, std::string_view value) {
    set_cvar(app.console, *find_cvar(app.console, name), value);
}

std::size_t lines_starting(const ClientApp& app, std::string_view text) {
    const std::vector<std::string> lines = console_lines(app);
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(text); }));
}

// Grows the slot list when needed and never shrinks it; slots skipped over stay empty. A player
// already in the slot is replaced. The returned reference points into the list, so a later call
// that grows the list can leave it dangling.
Player& add_offline_player(ClientApp& app, std::size_t slot, Vec3 origin) {
    if (app.game->players.size() <= slot) app.game->players.resize(slot + 1);
    Player& p = app.game->players[slot].emplace();
    p.move.origin = origin;
    return p;
}

TEST(SceneFrames, AGameFrameDrawsTheSceneBetweenBeginAndPaintAndTheMenuNone) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    frame(*app);
    const std::vector<std::string>& calls = harness.display.calls;
    const auto scene = std::ranges::find(calls, "scene");
    ASSERT_NE(scene, calls.end());
    // Looking at the direct neighbours shows that nothing is called between begin, scene and
    // paint. The begin entry carries more text after the word, hence starts_with.
    EXPECT_TRUE(std::prev(scene)->starts_with("begin"));
    EXPECT_EQ(*std::next(scene), "paint");

    ClientHarness menu_harness;
    std::unique_ptr<ClientApp> menu = menu_harness.started({"--menu"});
    ASSERT_NE(menu, nullptr);
    frame(*menu);
    EXPECT_EQ(std::ranges::count(menu_harness.display.calls, "scene"), 0);
    EXPECT_FALSE(menu_harness.display.last_scene.has_value());
}

TEST(SceneFrames, TheSceneIsSeenFromTheEyeWithTheFramesProjection) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    set(*app, "cg_fov", "200");
    frame(*app);
    ASSERT_TRUE(harness.display.last_scene.has_value());
    // The eye stands 26 units above the player's origin.
    const Vec3 eye = app->local_view.origin + Vec3{0, 0, 26};
    EXPECT_EQ(app->cameras.scene.camera, eye);
    // The expected matrix is built with 170 although the variable was set to 200, so the field of
    // view is capped at 170. Both sides come from the same function and the same inputs, which
    // allows an exact comparison.
    EXPECT_EQ(harness.display.last_scene->view_proj,
              view_projection(eye, app->view_yaw, app->view_pitch, 170, 1280.0f / 720.0f));
    EXPECT_TRUE(harness.display.last_scene->world_triangles.empty()) << "first person, alone";
    EXPECT_TRUE(harness.display.last_scene->lines.empty());
}

TEST(SceneFrames, ThirdPersonWithoutModelsDrawsTheBoxAndItsHitboxLines) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started(
        {"+set", "cg_thirdperson", "1", "+set", "cg_drawhitboxes", "1", "+set", "cg_hitboxplayers", "all"});
    ASSERT_NE(app, nullptr);
    // Boxes stand in for players only while no player model is loaded, so the counts below depend
    // on this.
    ASSERT_TRUE(app->player_models.empty());
    frame(*app);
    ASSERT_TRUE(harness.display.last_scene.has_value());
    const testing::RecordedScene& scene = *harness.display.last_scene;
    // Each of the 12 triangles takes three vertices, which makes 36 for one player.
    EXPECT_EQ(scene.world_triangles.size(), 36u) << "six faces of two triangles";
    EXPECT_EQ(scene.lines.size(), 40u);
    EXPECT_EQ(scene.line_width, 1.0f);
    EXPECT_TRUE(scene.models.empty()) << "no gun in third person";
    EXPECT_NE(app->cameras.scene.camera, app->cameras.scene.eye) << "pulled back from the eye";

    set(*app, "cg_hitboxplayers", "ALL");
    set(*app, "cg_hitboxthickness", "100");
    frame(*app);
    EXPECT_TRUE(harness.display.last_scene->lines.empty()) << "ALL is not all: every one but oneself";
    add_offline_player(*app, 1, {200, 0, 24});
    frame(*app);
    // The 40 are all the other player's, as the own hitbox was left out in the frame before. With
    // both players boxed, "all" would give twice as many.
    EXPECT_EQ(harness.display.last_scene->lines.size(), 40u);
    // The thickness of 100 is held to 32.
    EXPECT_EQ(harness.display.last_scene->line_width, 32.0f);
    // Two boxes of 36 vertices: cg_hitboxplayers picks whose hitbox lines are drawn and has no say
    // over the boxes.
    EXPECT_EQ(harness.display.last_scene->world_triangles.size(), 72u);
}

TEST(SceneFrames, ShadowsNeedTheShadowTextureAndCgShadows) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    frame(*app);
    ASSERT_TRUE(app->surfaces.shadow_texture) << "the map's surfaces bring the shadow image";
    EXPECT_EQ(harness.display.last_scene->decal_texture, app->surfaces.shadow_texture);
    // Later frames do not bring the texture back, so the scene is handed no decal texture until
    // the test sets one.
    app->surfaces.shadow_texture.reset();
    frame(*app);
    EXPECT_FALSE(harness.display.last_scene->decal_texture.has_value()) << "no shadow texture: no batch";
    app->surfaces.shadow_texture = TextureId{7};
    frame(*app);
    ASSERT_EQ(harness.display.last_scene->decal_texture, TextureId{7});
    EXPECT_EQ(harness.display.last_scene->decals.size(), 6u) << "the own body's shadow on the floor";
    set(*app, "cg_shadows", "0");
    frame(*app);
    // Turning shadows off empties the decal list but still hands over the texture, whereas a
    // missing texture leaves decal_texture itself unset.
    EXPECT_EQ(harness.display.last_scene->decal_texture, TextureId{7});
    EXPECT_TRUE(harness.display.last_scene->decals.empty());
}

TEST(SceneFrames, ADrawSceneFailureEndsTheClient) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    harness.display.failures["scene"] = "the device was removed";
    // Unlike a failed preview draw, which leaves the frame going, a failed scene draw comes back
    // as the frame's error with the renderer's own text.
    Result<FrameEnd> end = run_frame(*app, no_handlers);
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error(), "the device was removed");
}

class GunAndModels : public ::testing::Test {
protected:
    // The folders have to be written before the client starts, because the models are expected to
    // be loaded as soon as started returns. The checks at the end keep the tests from running on
    // boxes or without a gun.
    void SetUp() override {
        testing::write_weapon_folder(harness.data_folder(), "lightning", false, true);
        testing::write_weapon_folder(harness.data_folder(), "gauntlet", true, false);
        testing::write_player_folder(harness.data_folder(), {"keel"});
        app = harness.started();
        ASSERT_NE(app, nullptr);
        ASSERT_EQ(app->player_models.size(), 1u);
        ASSERT_TRUE(app->lightning_model.has_value());
    }
    // Each call runs a whole frame, so variables and player state changed just before it take
    // effect in the count. No recorded scene counts as no draws.
    std::size_t model_draws() {
        frame(*app);
        return harness.display.last_scene ? harness.display.last_scene->models.size() : 0;
    }
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
};

TEST_F(GunAndModels, TheGunShowsInFirstPersonOnlyWithTheLightningGunOut) {
    EXPECT_GT(model_draws(), 0u);
    // Gun draws carry no outline, which tells them apart from the outlined draws of other players.
    for (const ModelDraw& draw : harness.display.last_scene->models) EXPECT_FALSE(draw.outline) << "the gun";
    set(*app, "cg_drawgun", "0");
    EXPECT_EQ(model_draws(), 0u);
    set(*app, "cg_drawgun", "1");
    // Weapon 1 is the knife and weapon 0 the lightning gun. Weapon 0 is put back before locking,
    // so the last check fails to draw for the lock alone.
    app->game->players[0]->move.weapon = 1;
    EXPECT_EQ(model_draws(), 0u) << "knife out";
    app->game->players[0]->move.weapon = 0;
    app->game->players[0]->move.locked = true;
    EXPECT_EQ(model_draws(), 0u) << "locked";
}

TEST_F(GunAndModels, TheGunHangsOffTheCameraAtTheGunOffsets) {
    // How far right of the camera the gun's vertices lie on average.
    const auto mean_right = [&] {
        const Vec3 right = view_axes(app->view_yaw, app->view_pitch).right;
        const Vec3 camera = app->cameras.scene.camera;
        double sum = 0;
        std::size_t n = 0;
        for (const ModelDraw& d : harness.display.last_scene->models) {
            for (const ModelDrawVertex& v : d.vertices) {
                sum += static_cast<double>(dot(Vec3{v.x, v.y, v.z} - camera, right));
                ++n;
            }
        }
        // Without vertices the average is 0 instead of a division by zero. Two such results differ
        // by 0, so a gun that is not drawn still fails the check for 24.
        return n == 0 ? 0.0 : sum / static_cast<double>(n);
    };
    set(*app, "cg_guny", "12");
    frame(*app);
    const double right_of_centre = mean_right();
    set(*app, "cg_guny", "-12");
    frame(*app);
    // Where the gun's own shape lies relative to its origin is unknown but the same in both
    // frames, so it cancels out: 12 - (-12) = 24.
    EXPECT_NEAR(right_of_centre - mean_right(), 24, 1e-3) << "from 12 right to 12 left";
}

TEST_F(GunAndModels, OtherPlayersAreModelsAndBodiesDrawDark) {
    set(*app, "cg_drawgun", "0");
    set(*app, "cg_darkbodies", "2");
    add_offline_player(*app, 1, {200, 0, 24});
    // all_of holds for an empty list, so the count must be above 0 for the next check to mean
    // anything. With the gun turned off, the draws are the other player's.
    EXPECT_GT(model_draws(), 0u);
    EXPECT_TRUE(std::ranges::all_of(harness.display.last_scene->models,
                                    [](const ModelDraw& d) { return d.darkness == 0 && d.outline; }));
    EXPECT_TRUE(harness.display.last_scene->world_triangles.empty()) << "models, no boxes";
    // Setting a death time is what turns the player into a body; the slot itself stays filled.
    app->game->players[1]->death_time = GameTime{};
    EXPECT_GT(model_draws(), 0u);
    ASSERT_EQ(app->frame_models.players.bodies.size(), 1u);
    const std::uint8_t animation = app->frame_models.players.bodies[0].death_animation;
    // The death animation is one of three, so the test accepts each of them instead of one fixed
    // number.
    EXPECT_TRUE(animation == 0 || animation == 2 || animation == 4);
    EXPECT_TRUE(std::ranges::all_of(harness.display.last_scene->models,
                                    [](const ModelDraw& d) { return d.darkness == 2; }));
    harness.clock.advance(6500ms);
    EXPECT_EQ(model_draws(), 0u) << "gone at 6.5 s";
}

TEST_F(GunAndModels, ModelSlotsReportOnceAndRestartTheAnimations) {
    set(*app, "cg_drawgun", "0");
    add_offline_player(*app, 1, {200, 0, 24});
    frame(*app);
    ASSERT_EQ(app->frame_models.players.players.size(), 1u);
    // A copy, not a reference, so that it keeps the first frame's value while later frames update
    // the entry. The entry is looked up by slot number 1, though it is the only one.
    const Instant first = app->frame_models.players.players.at(1).legs_start;
    harness.clock.advance(100ms);
    frame(*app);
    EXPECT_EQ(app->frame_models.players.players.at(1).legs_start, first) << "the same state goes on";
    harness.clock.advance(100ms);
    set(*app, "cg_enemymodel", "KEEL");
    frame(*app);
    // "KEEL" finds the loaded keel at index 0, so letter case does not matter and nothing has to
    // be loaded. Changing the variable still starts the player's animations again from this frame.
    EXPECT_EQ(lines_starting(*app, "cg_enemymodel"), 0u) << "already loaded: no line";
    EXPECT_EQ(app->frame_models.players.players.at(1).legs_start, app->frame_start) << "started afresh";
    EXPECT_EQ(app->frame_models.slots[1].model, std::size_t{0});
    set(*app, "cg_enemymodel", "nobody");
    frame(*app);
    frame(*app);
    // Two frames ran with the unknown name but one line was printed: a failed name is reported
    // when it is set, not once per frame.
    EXPECT_EQ(lines_starting(*app, "cg_enemymodel: can't load model nobody ("), 1u);
    EXPECT_GT(harness.display.last_scene->models.size(), 0u) << "falls back to the first model";
}

TEST(SceneFrames, TheModelValuesReadTextsThatAreNoNumbersAsTheRulesSay) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    struct Case {
        const char* swing;
        const char* lean;
        const char* bright;
        const char* flash;
        float swing_speed;
        float lean_factor;
        bool enemy_bright;
        bool muzzle_flash;
    };
    // Swing speed has a floor of 0.001, which also serves for text that is no number. Lean is held
    // between 0 and 1, so "2" gives 1 and "-1" gives 0. For the two switches "0" means off, while
    // "x" counts as on.
    for (const Case& c : {Case{"0", "2", "0", "0", 0.001f, 1, false, false},
                          Case{"x", "-1", "x", "x", 0.001f, 0, true, true},
                          Case{"0.5", "0.25", "1", "1", 0.5f, 0.25f, true, true}}) {
        set(*app, "cg_swingspeed", c.swing);
        set(*app, "cg_playerlean", c.lean);
        set(*app, "cg_enemybright", c.bright);
        set(*app, "cg_muzzleflash", c.flash);
        // The values are worked out during the frame, so setting the variables alone would leave
        // the previous case's numbers in place.
        frame(*app);
        const FrameModelValues& v = app->frame_models.values;
        EXPECT_EQ(v.swing_speed, c.swing_speed) << c.swing;
        EXPECT_EQ(v.lean_factor, c.lean_factor) << c.lean;
        EXPECT_EQ(v.enemy_bright, c.enemy_bright) << c.bright;
        EXPECT_EQ(v.muzzle_flash, c.muzzle_flash) << c.flash;
    }
}

TEST(SceneFrames, WithoutModelsTheDeadGetNoBoxAndCastNoShadow) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    add_offline_player(*app, 1, {200, 0, 24});
    // The returned reference is used at once, before another call could move the players.
    add_offline_player(*app, 2, {-200, 0, 24}).death_time = GameTime{};
    frame(*app);
    // One box of 36 vertices: the dead player gets none, and the own player is not drawn in first
    // person though it still casts a shadow.
    EXPECT_EQ(harness.display.last_scene->world_triangles.size(), 36u) << "the live one only";
    EXPECT_EQ(app->frame_models.shadow_casters.size(), 2u) << "the live one and the own body";
    EXPECT_TRUE(app->frame_models.players.bodies.empty());
}

TEST(JoinGunDraws, JoinsOnlyUnoutlinedDrawsOfItsTexture) {
    std::vector<ModelDraw> draws(3);
    draws[0].texture = 4;
    draws[0].outline = true;
    draws[0].vertices.resize(3);
    draws[1].texture = 4;
    draws[1].outline = false;
    // Being additive does not keep this draw from taking the gun's vertices; the outline and the
    // texture decide.
    draws[1].additive = true;
    draws[1].vertices.resize(5);
    draws[1].indices = {0, 1, 2};
    draws[2].texture = 9;
    std::vector<ModelDraw> gun(2);
    gun[0].texture = 4;
    gun[0].vertices.resize(3);
    gun[0].indices = {0, 1, 2};
    gun[1].texture = 6;
    gun[1].outline = true;
    gun[1].vertices.resize(3);
    // The first gun draw passes over draws[0], which has its texture but an outline, and joins
    // draws[1]. The second finds no draw with texture 6 and is added at the end, giving 3 + 1 = 4.
    join_gun_draws(draws, std::move(gun));
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].vertices.size(), 3u) << "outlined: not joined";
    EXPECT_EQ(draws[1].vertices.size(), 8u);
    // The joined indices are raised by the 5 vertices already there, so 0, 1, 2 become 5, 6, 7.
    // Without that they would point at the old draw's vertices.
    EXPECT_EQ(draws[1].indices, (std::vector<std::uint32_t>{0, 1, 2, 5, 6, 7}));
    EXPECT_EQ(draws[3].texture, 6u);
    // The gun draw went in with its outline set, and it is cleared when the draw is added.
    EXPECT_FALSE(draws[3].outline);
}

}  // namespace
}  // namespace varlo
