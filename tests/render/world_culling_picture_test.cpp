// The map's static mesh drawn as a frame asks: one-sided surfaces without
// their back faces, two-sided ones from both sides, and only the surfaces
// of clusters the eye's cluster may see; on small worlds that show each
// rule, and on the free maps, where the culled pictures must be the pictures
// of the whole mesh drawn from both sides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <stb/stb_image_write.h>

#include "render/scene.hpp"
#include "render/shader_sides.hpp"
#include "render/world_pass.hpp"
#include "render/world_runs.hpp"
#include "tests/render/frame_comparison.hpp"
#include "tests/render/gl_fixture.hpp"
#include "tests/render/scene_draw.hpp"
#include "tests/support/game_data_map.hpp"
#include "varlo/camera/view_camera.hpp"
#include "world/bsp.hpp"

namespace varlo::testing {
namespace {

using WorldCulling = GlFixture;

constexpr float aspect = static_cast<float>(target_width) / static_cast<float>(target_height);

// A 40 x 40 wall in the plane x = 0 facing +x, centred at (0, y, 0), lit by
// one vertex colour and wound as map files wind their faces: clockwise
// seen from the front.
Surface wall(float y, std::array<std::uint8_t, 4> colour, std::string shader, std::vector<std::int32_t> clusters) {
    Surface s;
    for (const auto& [dy, z] : std::vector<std::pair<float, float>>{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}) {
        WorldVertex v;
        v.position = {0, y + dy, z};
        v.normal = {1, 0, 0};
        v.colour = colour;
        s.vertices.push_back(v);
    }
    s.indexes = {0, 2, 1, 0, 3, 2};
    s.shader = std::move(shader);
    s.clusters = std::move(clusters);
    return s;
}

constexpr std::array<std::uint8_t, 4> red{200, 0, 0, 255};
constexpr std::array<std::uint8_t, 4> green{0, 200, 0, 255};

std::size_t pixels_of(const CapturedFrame& frame, bool reddish) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
        const int r = frame.rgba[i];
        const int g = frame.rgba[i + 1];
        if (reddish ? r > 2 * g + 40 : g > 2 * r + 40) ++count;
    }
    return count;
}

World world_of(std::vector<Surface> surfaces) {
    auto built = World::build("t", {}, {}, std::move(surfaces), {}, {});
    EXPECT_TRUE(built.has_value());
    return std::move(*built);
}

TEST_F(WorldCulling, AOneSidedSurfaceShowsOnlyItsFrontATwoSidedOneBoth) {
    ShaderSides sides;
    parse_shader_sides("textures/grate\n{\n cull none\n}\n", sides);
    const World world = world_of({wall(-25, red, "textures/wall", {}), wall(25, green, "Textures/Grate", {})});
    ASSERT_TRUE(upload_world(*renderer, build_world_mesh(world, sides), {}));
    const auto draw = [&](Vec3 camera, float yaw) {
        const Matrix4 view = view_projection(camera, yaw, 0, 90, aspect);
        return frame({0, 0, 0, 1}, [&] {
            SceneInputs scene = world_scene(view, false);
            scene.eye = camera;
            ASSERT_TRUE(draw_scene(*renderer, scene));
        });
    };
    const CapturedFrame front = draw({60, 0, 0}, 180);
    EXPECT_GT(pixels_of(front, true), 200u) << "the one-sided wall from its front";
    EXPECT_GT(pixels_of(front, false), 200u) << "the two-sided wall from its front";
    const CapturedFrame back = draw({-60, 0, 0}, 0);
    EXPECT_EQ(pixels_of(back, true), 0u) << "the one-sided wall from behind";
    EXPECT_GT(pixels_of(back, false), 200u) << "the two-sided wall from behind";
    renderer->world.cull_faces = false;
    EXPECT_GT(pixels_of(draw({-60, 0, 0}, 0), true), 200u) << "the reference draws both sides";
}

// A flat one-sided surface whose back faces the eye is not even handed to
// the GPU, which would cull each of its triangles: its plane, taken from its
// triangles' winding, says which side sees its front. A two-sided one, a
// bent one, an eye within a unit of the plane and the reference that counts
// every run as two-sided all keep it.
TEST(WorldCullingRuns, AFlatOneSidedSurfaceFacingAwayIsLeftOutBeforeTheGpu) {
    ShaderSides sides;
    parse_shader_sides("textures/grate\n{\n cull none\n}\n", sides);
    Surface bent = wall(80, red, "textures/wall", {});
    bent.vertices[3].position.x = 5;  // one corner off the plane x = 0
    const World world = world_of({wall(-25, red, "textures/wall", {}), wall(25, green, "Textures/Grate", {}), bent});
    const WorldMesh mesh = build_world_mesh(world, sides);
    ASSERT_EQ(mesh.layout.runs.size(), 3u);
    const WorldMeshRun& one_sided = mesh.layout.runs[0];  // front-sided runs come first
    ASSERT_EQ(one_sided.sides, SurfaceSides::front);
    ASSERT_TRUE(one_sided.front_plane);
    EXPECT_GT((*one_sided.front_plane)[0], 0.99f) << "the front of a wall facing +x";
    const auto drawn_vertices = [&](Vec3 eye, float yaw, bool cull_faces) {
        const Matrix4 view = view_projection(eye, yaw, 0, 120, 1.0f);
        WorldStretches stretches;
        select_world_runs(mesh.layout, view, {.eye = eye, .visible_only = true, .cull_faces = cull_faces}, stretches);
        std::int32_t count = 0;
        for (const IndexStretches& s : stretches) {
            for (const std::int32_t c : s.counts) count += c;
        }
        return count;
    };
    EXPECT_EQ(drawn_vertices({60, 0, 0}, 180, true), 18) << "all three from the front";
    EXPECT_EQ(drawn_vertices({-60, 0, 0}, 0, true), 12) << "from behind: the flat one-sided wall goes";
    EXPECT_EQ(drawn_vertices({-0.5f, -100, 0}, 90, true), 18) << "within a unit of its plane it stays";
    EXPECT_EQ(drawn_vertices({-60, 0, 0}, 0, false), 18) << "the reference draws both sides of all";
}

TEST_F(WorldCulling, ASurfaceInAClusterTheEyeCannotSeeIsLeftOut) {
    // Split at y = 0: y >= 0 is cluster 0, which sees only itself; y < 0 is
    // cluster 1, which sees both. The red wall lies in cluster 1, the green
    // one in cluster 0, both in view of an eye on either side.
    World world = world_of({wall(-25, red, "", {1}), wall(25, green, "", {0})});
    BspTree tree;
    tree.planes = {{{0, 1, 0}, 0}};
    tree.nodes = {{0, {-1, -2}}};
    tree.leaf_clusters = {0, 1};
    tree.visibility_rows = {0b01, 0b11};
    tree.row_size = 1;
    world.tree = tree;
    ASSERT_TRUE(upload_world(*renderer, build_world_mesh(world, {}), {}));
    const auto draw = [&](std::optional<Vec3> eye) {
        const Matrix4 view = view_projection({60, eye ? eye->y : 0, 0}, 180, 0, 90, aspect);
        return frame({0, 0, 0, 1}, [&] {
            SceneInputs scene = world_scene(view, false);
            scene.eye = eye;
            ASSERT_TRUE(draw_scene(*renderer, scene));
        });
    };
    const CapturedFrame from_cluster_0 = draw(Vec3{60, 5, 0});
    EXPECT_EQ(pixels_of(from_cluster_0, true), 0u) << "cluster 1 is not visible from cluster 0";
    EXPECT_GT(pixels_of(from_cluster_0, false), 200u);
    const CapturedFrame from_cluster_1 = draw(Vec3{60, -5, 0});
    EXPECT_GT(pixels_of(from_cluster_1, true), 200u);
    EXPECT_GT(pixels_of(from_cluster_1, false), 200u);
    EXPECT_GT(pixels_of(draw(std::nullopt), true), 200u) << "no eye draws every cluster";
    renderer->world.visible_only = false;
    EXPECT_GT(pixels_of(draw(Vec3{60, 5, 0}), true), 200u) << "the reference draws every cluster";
}

std::size_t differing_pixels(const CapturedFrame& a, const CapturedFrame& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (std::abs(a.rgba[i + k] - b.rgba[i + k]) > 1) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// Each map of the patch pk3 with spawn points, drawn from its first, middle
// and last spawn, looking along the spawn's yaw and half turned away (where
// the back faces of what was just passed face the eye): the whole mesh from
// both sides is the reference each view's culled frames are held to.
class FreeMapViews : public GlFixture, public ::testing::WithParamInterface<std::string> {
protected:
    using Draw = std::function<CapturedFrame(bool cull_faces, bool visible_only)>;

    // The map being viewed, as each_view uploaded it.
    std::optional<World> world_;
    WorldMesh mesh_;

    // compare(reference, draw, name of the view) for each view.
    void each_view(const std::function<void(const CapturedFrame&, const Draw&, const std::string&)>& compare) {
        static GameFiles files = free_game_files();
        static const ShaderSides sides = read_shader_sides(files);
        const std::string& map = GetParam();
        const auto bytes = game_data_map_bytes("pak6-patch088.pk3", map);
        if (!bytes) GTEST_SKIP() << missing_game_data("pak6-patch088.pk3");
        auto loaded = load_bsp(map, *bytes);
        ASSERT_TRUE(loaded) << map_error_text(loaded.error());
        world_ = std::move(*loaded);
        const std::optional<World>& world = world_;
        if (world->spawns.empty()) GTEST_SKIP() << "no spawn point to look from";
        constexpr std::uint32_t width = 192;
        constexpr std::uint32_t height = 144;
        ASSERT_TRUE(renderer->resize(width, height));
        mesh_ = build_world_mesh(*world, sides);
        ASSERT_TRUE(upload_world(*renderer, mesh_, world->lightmaps));
        std::size_t most_colours = 0;
        const std::size_t last = world->spawns.size() - 1;
        for (const std::size_t s : std::set<std::size_t>{0, last / 2, last}) {
            const Spawn& spawn = world->spawns[s];
            const Vec3 eye{spawn.origin.x, spawn.origin.y, spawn.origin.z + 26};
            for (const float turn : {0.0f, 135.0f}) {
                SceneInputs scene = world_scene(view_projection(eye, spawn.yaw + turn, 10, 100,
                                                                static_cast<float>(width) / static_cast<float>(height)),
                                                false);
                scene.eye = eye;
                const Draw draw = [&](bool cull_faces, bool visible_only) {
                    renderer->world.cull_faces = cull_faces;
                    renderer->world.visible_only = visible_only;
                    return frame({0, 0, 0, 1}, [&] { ASSERT_TRUE(draw_scene(*renderer, scene)); });
                };
                const CapturedFrame whole = draw(false, false);
                most_colours = std::max(most_colours, distinct_colours(whole));
                const std::string where =
                    map + "_spawn" + std::to_string(s) + "_turned" + std::to_string(static_cast<int>(turn));
                keep_capture(whole, where + "_whole");
                compare(whole, draw, where);
            }
        }
        EXPECT_GE(most_colours, 20u) << "the views show the map";
    }
};

// Where the whole mesh showed the back of a one-sided face, through a crack
// between two faces a few pixels long, the culled frame shows what lies
// behind it; nothing larger may change.
constexpr std::size_t most_crack_pixels = 16;

using FreeMapBackFaces = FreeMapViews;

TEST_P(FreeMapBackFaces, CullingTheBackFacesOfOneSidedSurfacesKeepsThePicture) {
    each_view([](const CapturedFrame& whole, const FreeMapViews::Draw& draw, const std::string& where) {
        const CapturedFrame culled = draw(true, false);
        keep_capture(culled, where + "_culled");
        EXPECT_LE(differing_pixels(culled, whole), most_crack_pixels) << where;
    });
}

INSTANTIATE_TEST_SUITE_P(FreeMaps, FreeMapBackFaces, ::testing::ValuesIn(game_data_map_names("pak6-patch088.pk3")),
                         [](const ::testing::TestParamInfo<std::string>& map) { return map_test_name(map.param); });

// The mesh's triangles share their surfaces' vertices; drawn with three
// vertices of their own each, in the same order, every byte is the same.
class FreeMapSharedVertices : public FreeMapViews {};

TEST_P(FreeMapSharedVertices, SharingVerticesKeepsEveryPixel) {
    each_view([this](const CapturedFrame& whole, const FreeMapViews::Draw& draw, const std::string& where) {
        ASSERT_TRUE(upload_world(*renderer, triangle_list(mesh_), world_->lightmaps));
        const CapturedFrame own_vertices = draw(false, false);
        ASSERT_TRUE(upload_world(*renderer, mesh_, world_->lightmaps));
        keep_capture(own_vertices, where + "_own_vertices");
        EXPECT_EQ(largest_difference(own_vertices, whole), 0) << where;
    });
}

INSTANTIATE_TEST_SUITE_P(FreeMaps, FreeMapSharedVertices,
                         ::testing::Values("pul1duel-oa", "aggressor", "oa_koth2", "czest1dm"),
                         [](const ::testing::TestParamInfo<std::string>& map) { return map_test_name(map.param); });

// Drawing only what the eye's cluster may see, and only what reaches into
// the view, keeps every pixel on maps whose visibility data agrees with
// their openings. (Some free maps' own data leaves out what can be seen
// through a sky the renderer does not draw, or through an opening their
// visibility counts as closed; those draw as the data says.)
using FreeMapVisibleRuns = FreeMapViews;

TEST_P(FreeMapVisibleRuns, DrawingOnlyTheVisibleRunsKeepsThePicture) {
    each_view([](const CapturedFrame& whole, const FreeMapViews::Draw& draw, const std::string& where) {
        const CapturedFrame visible = draw(false, true);
        keep_capture(visible, where + "_visible");
        EXPECT_LE(largest_difference(visible, whole), 1) << where;
        EXPECT_LE(differing_pixels(draw(true, true), whole), most_crack_pixels) << where << ", back faces culled too";
    });
}

INSTANTIATE_TEST_SUITE_P(FreeMaps, FreeMapVisibleRuns,
                         ::testing::Values("pul1duel-oa", "aggressor", "oa_koth2", "czest1dm", "ps9ctf", "oasago2"),
                         [](const ::testing::TestParamInfo<std::string>& map) { return map_test_name(map.param); });

}  // namespace
}  // namespace varlo::testing
