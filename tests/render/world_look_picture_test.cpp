// The world program linked for each frame's look draws the same pixels as
// the program as written, on a real map seen from its spawn points, with
// lightmaps and vertex light, with floor and wall images set and unset; and
// the looks themselves: what each setting leaves reachable.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include <stb/stb_image_write.h>

#include "render/scene.hpp"
#include "render/textures.hpp"
#include "render/world_look.hpp"
#include "render/world_pass.hpp"
#include "tests/render/frame_comparison.hpp"
#include "tests/render/gl_fixture.hpp"
#include "tests/render/scene_draw.hpp"
#include "tests/support/game_data_map.hpp"
#include "varlo/camera/view_camera.hpp"
#include "world/bsp.hpp"

namespace varlo::testing {
namespace {

using WorldLookPicture = GlFixture;

// The picture tests load one map from this archive, upload its mesh and lightmaps into the
// fixture's renderer, and compare captured frames by their largest difference. The first draws the
// same view with full_work on and off and wants near equality. The second changes one setting at a
// time and wants a clear difference, so that equality in the first cannot come from settings that
// do nothing. The other tests use no fixture: they check the functions that sort faces into kinds,
// choose a look from them, and turn a look into an index and defines.
constexpr const char* pk3 = "pak6-patch088.pk3";

// Nullopt stands both for data that is not there and for a map load_bsp refuses, so the callers
// skip in either case.
std::optional<World> pul1duel() {
    const auto bytes = game_data_map_bytes(pk3, "pul1duel-oa");
    if (!bytes) return std::nullopt;
    auto world = load_bsp("pul1duel-oa", *bytes);
    if (!world) return std::nullopt;
    return std::move(*world);
}

// A 16 x 16 checker of two colours, so that filtering and mips show.
std::vector<std::uint8_t> checker(Rgba a, Rgba b) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Integer division makes squares of 4 x 4 texels: x = 5, y = 2 gives 1 + 0, which is
            // odd, so b.
            const Rgba& c = ((x / 4 + y / 4) % 2 == 0) ? a : b;
            // Channels are held as ints and narrowed here, so they must lie in 0..255.
            for (const int channel : c) rgba.push_back(static_cast<std::uint8_t>(channel));
        }
    }
    return rgba;
}

TEST_F(WorldLookPicture, EveryLookOfPul1duelDrawsThePixelsOfTheFullProgram) {
    const std::optional<World> world = pul1duel();
    if (!world) GTEST_SKIP() << missing_game_data(pk3);
    // The loop below picks three spawn points; fewer would make it repeat views.
    ASSERT_GE(world->spawns.size(), 3u);
    ASSERT_TRUE(upload_world(*renderer, build_world_mesh(*world, {}), world->lightmaps));
    const std::vector<std::uint8_t> floor = checker({200, 40, 40, 255}, {250, 220, 90, 255});
    const std::vector<std::uint8_t> wall = checker({30, 90, 200, 255}, {230, 230, 230, 255});
    // full_work is set on each call, so a draw never inherits the mode of the one before.
    // ASSERT_TRUE needs a void function, hence the inner lambda; when it fails it leaves just that
    // lambda, and frame still returns a capture.
    const auto draw = [&](const Matrix4& view, bool vertex_light, bool full_work) {
        renderer->world.full_work = full_work;
        return frame({0, 0, 0, 1}, [&] { ASSERT_TRUE(draw_scene(*renderer, world_scene(view, vertex_light))); });
    };
    for (std::size_t s = 0; s < 3; ++s) {
        // Takes the first, the middle and the last spawn. Multiplying before dividing matters:
        // with 14 spawns the picks are 0, 13 / 2 = 6 and 26 / 2 = 13.
        const Spawn& spawn = world->spawns[s * (world->spawns.size() - 1) / 2];
        const Vec3 eye{spawn.origin.x, spawn.origin.y, spawn.origin.z + 26};
        const Matrix4 view = view_projection(eye, spawn.yaw, 10, 100,
                                             static_cast<float>(target_width) / static_cast<float>(target_height));
        for (const bool floor_set : {false, true}) {
            for (const bool wall_set : {false, true}) {
                // Both images are set on each turn, nullopt included, because the renderer is
                // shared by the whole loop and an image from an earlier turn must not stay in
                // place.
                ASSERT_TRUE(set_floor_texture(*renderer, floor_set ? std::optional<ImageView>{{16, 16, floor}}
                                                                   : std::nullopt));
                ASSERT_TRUE(
                    set_wall_texture(*renderer, wall_set ? std::optional<ImageView>{{16, 16, wall}} : std::nullopt));
                for (const bool vertex_light : {false, true}) {
                    const std::string name = "spawn" + std::to_string(s) + (floor_set ? "_floor" : "") +
                                             (wall_set ? "_wall" : "") + (vertex_light ? "_vertexlight" : "_lightmap");
                    const CapturedFrame reference = draw(view, vertex_light, true);
                    const CapturedFrame looked = draw(view, vertex_light, false);
                    // Handed over before the checks, so that a failing ASSERT below cannot skip
                    // it.
                    keep_capture(looked, name);
                    ASSERT_EQ(looked.rgba.size(), reference.rgba.size());
                    // Two empty frames would also be equal; the colour count rules that out.
                    EXPECT_GE(distinct_colours(reference), 40u) << name << ": the view shows the map";
                    // GL does not promise identical results from separately linked programs, so
                    // one step of difference is allowed.
                    EXPECT_LE(largest_difference(looked, reference), 1) << name;
                }
            }
        }
    }
}

TEST_F(WorldLookPicture, ImagesAndVertexLightChangeThePictureOfPul1duel) {
    const std::optional<World> world = pul1duel();
    if (!world) GTEST_SKIP() << missing_game_data(pk3);
    ASSERT_TRUE(upload_world(*renderer, build_world_mesh(*world, {}), world->lightmaps));
    const Spawn& spawn = world->spawns.front();
    const Matrix4 view =
        view_projection({spawn.origin.x, spawn.origin.y, spawn.origin.z + 26}, spawn.yaw, 10, 100,
                        static_cast<float>(target_width) / static_cast<float>(target_height));
    const auto draw = [&](bool vertex_light) {
        return frame({0, 0, 0, 1}, [&] { ASSERT_TRUE(draw_scene(*renderer, world_scene(view, vertex_light))); });
    };
    const CapturedFrame plain = draw(false);
    // The threshold lies well above the single step that the test above tolerates.
    EXPECT_GT(largest_difference(plain, draw(true)), 8) << "vertex light";
    const std::vector<std::uint8_t> floor = checker({200, 40, 40, 255}, {250, 220, 90, 255});
    ASSERT_TRUE(set_floor_texture(*renderer, ImageView{16, 16, floor}));
    // This frame is the base for the wall check. Compared with plain instead, the floor image
    // alone would be enough to pass it.
    const CapturedFrame floored = draw(false);
    EXPECT_GT(largest_difference(plain, floored), 8) << "floor image";
    ASSERT_TRUE(set_wall_texture(*renderer, ImageView{16, 16, floor}));
    EXPECT_GT(largest_difference(floored, draw(false)), 8) << "wall image";
}

// Layers from 0 up mean lightmapped, -1 and -1.49 vertex lit, -1.5 and below grid. The kinds of a
// mesh are the union over its vertices, and no vertices give no kind.
TEST(WorldLook, FaceKindsComeFromTheLayers) {
    const auto kinds_of = [](std::initializer_list<float> layers) {
        std::vector<WorldMeshVertex> vertices;
        for (const float layer : layers) vertices.push_back({.uv_layer = {0, 0, layer}});
        return world_face_kinds(vertices);
    };
    EXPECT_EQ(kinds_of({}), (WorldFaceKinds{}));
    EXPECT_EQ(kinds_of({0}), (WorldFaceKinds{.lightmapped = true}));
    EXPECT_EQ(kinds_of({3, -1}), (WorldFaceKinds{.lightmapped = true, .vertex_lit = true}));
    EXPECT_EQ(kinds_of({-1.49f}), (WorldFaceKinds{.vertex_lit = true}));
    EXPECT_EQ(kinds_of({-1.5f, -2}), (WorldFaceKinds{.grid = true}));
}

TEST(WorldLook, SettingsLeaveOnlyTheirPathsReachable) {
    const WorldFaceKinds lit{.lightmapped = true};
    const WorldFaceKinds all{.lightmapped = true, .vertex_lit = true, .grid = true};
    EXPECT_EQ(world_look_for(lit, true, false, false, false),
              (WorldLook{false, false, true, false, false}));
    // Against the call above, the last argument alone changes: it clears the third flag and sets
    // the fifth.
    EXPECT_EQ(world_look_for(lit, true, false, false, true), (WorldLook{false, false, false, false, true}));
    EXPECT_EQ(world_look_for(all, true, true, false, false), (WorldLook{true, false, true, true, true}));
    EXPECT_EQ(world_look_for(all, false, true, true, false), (WorldLook{false, false, true, true, true}))
        << "the extra triangles never take the images";
    // With the three kinds present and the first three switches on, the result is the default
    // look, for which world_look_defines returns an empty string.
    EXPECT_EQ(world_look_for(all, true, true, true, false), WorldLook{});
}

TEST(WorldLook, EveryLookHasItsOwnIndexAndDefines) {
    std::set<std::size_t> indexes;
    std::set<std::string> defines;
    for (std::size_t bits = 0; bits < world_look_count; ++bits) {
        // Bit n of the counter becomes flag n: bits = 5 gives {true, false, true, false, false}.
        const auto on = [&](int bit) { return (bits >> bit & 1) != 0; };
        const WorldLook look{on(0), on(1), on(2), on(3), on(4)};
        indexes.insert(world_look_index(look));
        defines.insert(world_look_defines(look));
    }
    // A set drops duplicates, so a full count means that no two looks share an index; the same
    // holds for the defines below.
    EXPECT_EQ(indexes.size(), world_look_count);
    // The set is sorted, so rbegin is the highest index, and it belongs to the default look.
    EXPECT_EQ(*indexes.rbegin(), world_look_index(WorldLook{}));
    EXPECT_EQ(defines.size(), world_look_count);
    EXPECT_EQ(world_look_defines(WorldLook{}), "");
    // A define is written just for a flag that is off, numbered from 0, so the fourth flag is
    // constant 3. The macro name is the one SPIRV-Cross gives a specialization constant in its
    // GLSL.
    EXPECT_EQ(world_look_defines(WorldLook{true, true, true, false, true}), "#define SPIRV_CROSS_CONSTANT_ID_3 false\n");
}

}  // namespace
}  // namespace varlo::testing
