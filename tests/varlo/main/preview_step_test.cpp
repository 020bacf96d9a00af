// The library's model preview: posing at the turn angle, the framing of
// large, tiny and empty models, the flash part of a flash preview, and the
// outcome each frame hands to the asking screen, on small models built in
// memory and a whole client whose renderer notes its preview draws.

#include "varlo/view/preview_step.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"

namespace varlo {
namespace {

using testing::ClientHarness;
using Vec = std::array<float, 3>;

// One part holding one triangle drawn with the given texture.
PlayerPart triangle_part(const std::array<Vec, 3>& corners, std::size_t texture) {
    Md3Surface surface;
    surface.name = "s";
    surface.triangles = {{0, 1, 2}};
    surface.tex_coords = {{0, 0}, {1, 0}, {0, 1}};
    surface.vertex_count = 3;
    // Each corner becomes its own vertex in the order given, so vertex 0 of the part is the first
    // corner passed in, and the posing tests follow that one through the turn.
    for (const Vec& corner : corners) surface.vertices.push_back(Md3Vertex{corner, {0, 0, 1}});
    PlayerPart part;
    part.model.frame_count = 1;
    part.model.surfaces.push_back(std::move(surface));
    // The number is an index into the model's texture_ids, not a texture id: with the ids {7, 8},
    // index 1 comes out as texture 8.
    part.surface_textures = {texture};
    return part;
}

// A gun whose x-y extent is 100..110 by 50..60 (with its flash), and the
// flash at its muzzle.
WeaponModel gun_off_the_origin() {
    WeaponModel weapon;
    weapon.parts.push_back(triangle_part({{{100, 50, 0}, {110, 50, 0}, {100, 60, 10}}}, 0));
    // The flash reaches to x 111, so counting it would move the middle of the extent from 105 to
    // 105.5. The plain preview is checked against 105.
    weapon.parts.push_back(triangle_part({{{110, 55, 5}, {111, 55, 5}, {110, 56, 6}}}, 1));
    // The flash hangs on the gun's muzzle tag, here at the gun's own origin.
    weapon.parts[0].model.tag_names = {"tag_flash"};
    // A zero origin and identity axes leave the flash's corners where they were written, so the
    // tag adds no offset to the expected numbers.
    weapon.parts[0].model.tags = {Orientation{{0, 0, 0}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}}};
    // This is the index of the flash in weapon.parts, so it has to follow the order of the two
    // push_back calls above.
    weapon.flash = 1;
    weapon.texture_ids = {7, 8};
    return weapon;
}

// The framing tests build posed batches, while preview_camera takes draw items. The list starts
// empty, so the result holds just what these batches gave.
std::vector<ModelDrawItem> merged(std::vector<PosedBatch> batches) {
    std::vector<ModelDrawItem> items;
    merge_model_batches(items, batches, false);
    return items;
}

// Where a point lands on the preview, as x/w and y/w.
std::array<float, 2> on_screen(const Matrix4& m, const Vec& p) {
    // The matrix is stored by columns: the entry at row r and column c is m[4 * c + r], and the
    // last column is added unscaled because a point has w = 1. Row 0 therefore reads m[0], m[4],
    // m[8] and m[12].
    auto row = [&](std::size_t r) { return m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]; };
    // Row 3 gives w, and dividing by it puts the middle of the view at 0 and its edges at -1 and
    // 1. The point must not lie where w is 0.
    return {row(0) / row(3), row(1) / row(3)};
}

TEST(PreviewPosing, AWeaponTurnsAboutTheMiddleOfItsExtent) {
    const WeaponModel weapon = gun_off_the_origin();
    // At 0 degrees the corner's offset from the middle is (-5, -5), and at 90 degrees it has
    // turned counter-clockwise to (5, -5). The third angle, 215, adds up to 440 degrees, so cos
    // and sin also take a sum past a full turn.
    for (const float angle : {0.0f, 90.0f, 215.0f}) {
        const std::vector<PosedBatch> batches = posed_weapon_preview(weapon, angle, false);
        ASSERT_EQ(batches.size(), 1u) << "no flash part for a plain weapon";
        // The corner (100, 50) lies 5 * sqrt 2 from the middle (105, 55), at 225 degrees.
        EXPECT_NEAR(batches[0].vertices[0].x, 5 * std::cos((angle + 225) * 0.017453292f) * std::sqrt(2.0f), 1e-3f)
            << angle;
        EXPECT_NEAR(batches[0].vertices[0].y, 5 * std::sin((angle + 225) * 0.017453292f) * std::sqrt(2.0f), 1e-3f)
            << angle;
    }
}

TEST(PreviewPosing, AFlashPreviewDrawsTheFlashFullBrightAndAdditive) {
    const std::vector<PosedBatch> batches = posed_weapon_preview(gun_off_the_origin(), 0, true);
    // The count has to hold before batches[1] is read. The gun comes first and the flash second,
    // the order of the weapon's parts.
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].texture, 7u);
    EXPECT_FALSE(batches[0].bright);
    EXPECT_FALSE(batches[0].additive);
    EXPECT_EQ(batches[1].texture, 8u);
    EXPECT_TRUE(batches[1].bright);
    EXPECT_TRUE(batches[1].additive);
    EXPECT_EQ(batches[1].bright_colour, (std::array<float, 3>{1, 1, 1}));
}

TEST(PreviewPosing, APlayerTurnsAboutItsOwnOrigin) {
    PlayerModel model;
    model.lower = triangle_part({{{10, 0, -24}, {10, 0, 0}, {10, 1, 0}}}, 0);
    model.upper = triangle_part({{{0, 0, 0}, {1, 0, 0}, {0, 1, 10}}}, 0);
    model.head = triangle_part({{{0, 0, 10}, {1, 0, 10}, {0, 1, 20}}}, 0);
    model.texture_ids = {3};
    // The first corner of the lower part, (10, 0, -24), turns by 90 degrees to (0, 10, -24). The
    // height stays, and nothing is shifted to the middle of the extent as it is for a weapon.
    const std::vector<PosedBatch> batches = posed_player_preview(model, 90);
    ASSERT_FALSE(batches.empty());
    EXPECT_EQ(batches[0].texture, 3u);
    EXPECT_NEAR(batches[0].vertices[0].x, 0, 1e-3f);
    EXPECT_NEAR(batches[0].vertices[0].y, 10, 1e-3f);
    EXPECT_NEAR(batches[0].vertices[0].z, -24, 1e-3f);
}

// With nothing to measure, the camera takes a height range of -32 to 32 around the origin, which
// therefore lands in the middle of the view. The check for finite entries would catch a division
// by an empty extent.
TEST(PreviewFraming, NoVerticesStillGiveACamera) {
    const PreviewCamera camera = preview_camera({});
    EXPECT_EQ(camera.top, 32);
    EXPECT_EQ(camera.bottom, -32);
    EXPECT_EQ(camera.radius, 0);
    const std::array<float, 2> middle = on_screen(camera.view_proj, {0, 0, 0});
    EXPECT_NEAR(middle[0], 0, 1e-4f);
    EXPECT_NEAR(middle[1], 0, 1e-4f);
    EXPECT_TRUE(std::ranges::all_of(camera.view_proj, [](float v) { return std::isfinite(v); }));
}

// The top of a model stands at about 1/1.15 of the half-height of the
// view; a model under 1 unit everywhere is framed as if it were 1 unit.
TEST(PreviewFraming, LargeModelsFillTheViewAndTinyOnesAreFramedAsSizeOne) {
    struct Case {
        float half;
        float top_on_screen;
    };
    for (const Case& c : {Case{40, 1 / 1.15f}, Case{0.25f, 0.25f / 1.15f}}) {
        // Two vertices are enough to set a height range, so the triangle names index 1 twice. They
        // sit at x = y = 0, which leaves the height alone to decide the framing.
        std::vector<PosedBatch> batch{
            PosedBatch{0, {ModelVertex{0, 0, 0, 0, -c.half}, ModelVertex{0, 0, 0, 0, c.half}}, {0, 1, 1}}};
        const std::vector<ModelDrawItem> items = merged(std::move(batch));
        const PreviewCamera camera = preview_camera(items);
        // The camera reports the measured height even for the tiny model: top stays 0.25, and the
        // minimum of 1 unit only affects how far the view reaches. That is why its top lands at
        // 0.25 / 1.15, about 0.22, instead of about 0.87.
        EXPECT_EQ(camera.top, c.half);
        EXPECT_EQ(camera.bottom, -c.half);
        const float top = on_screen(camera.view_proj, {0, 0, c.half})[1];
        EXPECT_NEAR(top, c.top_on_screen, 0.05f) << c.half;
        EXPECT_NEAR(on_screen(camera.view_proj, {0, 0, 0})[1], 0, 1e-4f);
    }
}

TEST(PreviewFraming, ANanHeightIsSkipped) {
    std::vector<PosedBatch> batch{PosedBatch{
        0, {ModelVertex{0, 0, 3, 0, std::nanf("")}, ModelVertex{0, 0, 0, 0, 5}, ModelVertex{0, 0, 0, 0, -7}}, {0, 1, 2}}};
    const PreviewCamera camera = preview_camera(merged(std::move(batch)));
    EXPECT_EQ(camera.top, 5);
    EXPECT_EQ(camera.bottom, -7);
    // Only the vertex without a usable height has x = 3, the others standing at x = y = 0. A
    // radius of 3 shows that just the height of that vertex is skipped, while its distance from
    // the axis still counts.
    EXPECT_EQ(camera.radius, 3);
}

class PreviewFrames : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started({"--menu"});
        ASSERT_NE(app, nullptr);
        ASSERT_EQ(run_frame(*app, handlers), FrameEnd::next_frame);  // the menus are made
        // With the gun already in the cache at index 0, a pick named "gun" resolves without any
        // model file in the data folder.
        app->preview.weapon_cache.emplace_back("gun", gun_off_the_origin());
    }
    // The tab's first frame resets its state, so picks come after it.
    void open_game_menu_library() {
        app->menu_screen->tab = MenuTab::library;
        ASSERT_EQ(run_frame(*app, handlers), FrameEnd::next_frame);
    }
    // Sets the highlighted entry and the pick together, as both carry the entry number. The image
    // list is left empty because these entries show models.
    void pick(std::size_t entry, std::string name) {
        LibraryState& state = app->menu_screen->library_state;
        state.selected = entry;
        state.pick = LibraryPick{std::move(name), entry, std::vector<PreviewImage>{}};
    }
    // Members are destroyed in reverse order, so the client goes away before the harness that
    // started it.
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    GameCommandHandlers handlers;
};

TEST_F(PreviewFrames, AWeaponIsDrawnOnTheDarkClearEachFrame) {
    open_game_menu_library();
    pick(7, "gun");  // the lightning gun flash
    ASSERT_EQ(run_frame(*app, handlers), FrameEnd::next_frame);
    ASSERT_EQ(run_frame(*app, handlers), FrameEnd::next_frame);
    // The pick was made once but two frames drew it: the preview is drawn again in each frame, not
    // only when the pick changes.
    ASSERT_EQ(harness.display.previews.size(), 2u);
    const auto& call = harness.display.previews.back();
    EXPECT_EQ(call.clear, (std::array<float, 4>{0.07f, 0.07f, 0.07f, 1.0f}));
    // The gun's three vertices come before the flash's three, so the additive flash is drawn over
    // the gun.
    EXPECT_EQ(call.vertex_counts, (std::vector<std::size_t>{3, 3}));
    EXPECT_EQ(call.additive, (std::vector<bool>{false, true}));
    EXPECT_EQ(call.bright, (std::vector<bool>{false, true}));
    EXPECT_EQ(app->menu_screen->library_state.shown_preview,
              (ShownPreview{PreviewKind::weapon_flash, "gun", std::nullopt}));
}

TEST_F(PreviewFrames, ALoadErrorAndADrawFailureGoToTheShowingScreenAndTheFrameGoesOn) {
    open_game_menu_library();
    // The blanks around the name are dropped on the way, as the shown preview below is named
    // "nobody".
    pick(3, "  nobody ");  // your model
    ASSERT_EQ(run_frame(*app, handlers), FrameEnd::next_frame);
    EXPECT_TRUE(harness.display.previews.empty());
    // A reference into the menu's state, so it must be taken from a menu_screen that stays in
    // place while it is read.
    const std::optional<ShownPreview>& shown = app->menu_screen->library_state.shown_preview;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, PreviewKind::player_model);
    EXPECT_EQ(shown->name, "nobody");
    ASSERT_TRUE(shown->error);
    EXPECT_FALSE(shown->error->empty());
    EXPECT_FALSE(app->escape_menu->library_state.shown_preview);

    pick(6, "gun");  // the lightning gun
    harness.display.failures["preview"] = "the preview target is gone";
    ASSERT_EQ(run_frame(*app, handlers), FrameEnd::next_frame);
    // The failed draw is itself noted by the harness. The count is 1 and not 2 because the pick
    // that failed to load never reached the renderer.
    EXPECT_EQ(harness.display.previews.size(), 1u);
    EXPECT_EQ(app->menu_screen->library_state.shown_preview,
              (ShownPreview{PreviewKind::weapon_model, "gun", "the preview target is gone"}));
}

TEST_F(PreviewFrames, TheGameMenusLibraryIsServedWhileItShowsElseTheEscapeMenusOnItsTab) {
    app->game_menu_shown = true;
    app->menu_screen->tab = MenuTab::library;
    app->escape_menu_open = true;
    app->escape_menu->tab = EscapeTab::library;
    ASSERT_TRUE(showing_library(*app));
    EXPECT_EQ(showing_library(*app)->state, &app->menu_screen->library_state);
    app->menu_screen->tab = MenuTab::play;
    // The escape menu is still open on its library tab here, yet nothing is served: while the game
    // menu is shown, only its own tab decides.
    EXPECT_FALSE(showing_library(*app)) << "the game menu covers the escape menu";
    app->game_menu_shown = false;
    ASSERT_TRUE(showing_library(*app));
    EXPECT_EQ(showing_library(*app)->state, &app->escape_menu->library_state);
    EXPECT_TRUE(showing_library(*app)->escape_menu);
    app->escape_menu->tab = EscapeTab::game;
    EXPECT_FALSE(showing_library(*app));
}

TEST_F(PreviewFrames, ARequestResolvesOnceAndTurnsFortyFiveDegreesASecond) {
    // Nine seconds at 45 degrees each make 405 degrees, past a full turn, so the expected angle is
    // wrapped to below 360.
    harness.clock.advance(std::chrono::seconds(9));
    // No frame is run in this test, so the frame's start is set by hand. The angle is taken from
    // it, and without this line the advance of the clock would not show.
    app->frame_start = harness.clock.now();
    const PreviewRequest gun{PreviewKind::weapon_model, "gun"};
    settle_preview(*app, gun, false);
    ASSERT_TRUE(app->preview.current);
    // The variant holds either an index into the weapon cache or an error text. The explicit
    // std::size_t picks the index, here 0 for the gun put there in SetUp.
    EXPECT_EQ(app->preview.current->model, (std::variant<std::string, std::size_t>{std::size_t{0}}));
    const float seconds = std::chrono::duration<float>(app->frame_start - app->started_at).count();
    EXPECT_NEAR(app->preview.current->angle, std::fmod(seconds * 45.0f, 360.0f), 1e-3f);

    const std::size_t lines = app->console.output_lines.size();
    settle_preview(*app, PreviewRequest{PreviewKind::weapon_model, "nosuchgun"}, true);
    ASSERT_TRUE(std::holds_alternative<std::string>(app->preview.current->model));
    EXPECT_EQ(app->console.output_lines.size(), lines + 1) << "the loader's line";
    EXPECT_EQ(std::get<std::string>(app->preview.current->model), app->console.output_lines.back());
    // The failed load leaves no entry behind, so the cache still holds just the gun.
    EXPECT_EQ(app->preview.weapon_cache.size(), 1u);

    // No request at all clears the current preview, including the error kept from the one before.
    settle_preview(*app, std::nullopt, false);
    EXPECT_FALSE(app->preview.current);
}

}  // namespace
}  // namespace varlo
