// The map's static mesh: render surfaces in order with their layers and
// colours, brush faces fanned into grid triangles, and the sizes of the
// real maps' meshes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "render/world_mesh.hpp"
#include "render/world_mesh_job.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/game_data_map.hpp"
#include "world/bsp.hpp"
#include "world/square.hpp"

namespace varlo::testing {
namespace {

// Small worlds with hand-worked meshes come first, then the same builder is run on real maps. This
// helper, surface and world_of build on one another, and the x of a vertex serves as its identity:
// y, z and the lightmap coordinates follow from it, so a test can tell from x alone which corner
// it got. Checks on sharing read mesh.vertices and mesh.indexes, while checks on what is drawn go
// through triangle_list, which gives one entry per index. Later tests add shaders, clusters and a
// tree through sided_world, and the job tests compare a mesh built on a thread with one built by a
// direct call.
WorldVertex vertex(float x, std::array<std::uint8_t, 4> colour) {
    WorldVertex v;
    v.lightmap_u = x / 10;
    v.lightmap_v = x / 20;
    v.position = {x, x + 1, x + 2};
    v.normal = {0, 0, 1};
    v.colour = colour;
    return v;
}

// The three vertices are the same whatever the indexes are, and index i has x = i + 1. Indexes
// must come in threes and stay within 0..2. The fourth colour bytes differ too, though the mesh
// carries three channels.
Surface surface(bool has_lightmap, std::uint32_t lightmap, std::vector<std::uint32_t> indexes) {
    Surface s;
    s.has_lightmap = has_lightmap;
    s.lightmap = lightmap;
    s.vertices = {vertex(1, {255, 0, 51, 7}), vertex(2, {0, 255, 102, 9}), vertex(3, {10, 20, 30, 40})};
    s.indexes = std::move(indexes);
    return s;
}

World world_of(std::vector<Surface> surfaces, std::size_t pages, std::vector<Brush> brushes = {}) {
    // The pages are zero-filled but of full size; the tests depend on how many there are, not on
    // what they show.
    std::vector<std::vector<std::uint8_t>> lightmaps(pages, std::vector<std::uint8_t>(lightmap_page_bytes));
    auto built = World::build("t", std::move(brushes), {}, std::move(surfaces), std::move(lightmaps), {});
    EXPECT_TRUE(built.has_value());
    return std::move(*built);
}

// Each triangle names its corners in the surface's own vertices, so a
// corner two triangles share is one vertex; a vertex no triangle uses is
// left out, and the indexes count from the mesh's start.
TEST(WorldMesh, TrianglesShareTheirSurfacesUsedVertices) {
    // The first surface uses its three corners, which become vertices 0 to 2. The second uses its
    // corners 1 and 2, which become 3 and 4, so its {1, 1, 2} turns into 3, 3, 4.
    const WorldMesh mesh =
        build_world_mesh(world_of({surface(true, 0, {2, 0, 1, 0, 1, 2}), surface(true, 0, {1, 1, 2})}, 1), {});
    ASSERT_EQ(mesh.vertices.size(), 5u) << "the second surface's first vertex is not used";
    EXPECT_EQ(mesh.indexes, (std::vector<std::uint32_t>{2, 0, 1, 0, 1, 2, 3, 3, 4}));
    std::vector<float> xs;
    for (const WorldMeshVertex& v : mesh.vertices) xs.push_back(v.position[0]);
    EXPECT_EQ(xs, (std::vector<float>{1, 2, 3, 2, 3})) << "used vertices keep their surface's order";
    std::vector<float> drawn;
    for (const WorldMeshVertex& v : triangle_list(mesh)) drawn.push_back(v.position[0]);
    // The indexes 2, 0, 1 read x = 3, 1, 2 from the list above, and so on for nine corners.
    EXPECT_EQ(drawn, (std::vector<float>{3, 1, 2, 1, 2, 3, 2, 2, 3}));
    ASSERT_EQ(mesh.layout.runs.size(), 2u);
    // A run's first counts indexes, not vertices: the first surface has six indexes but three
    // vertices.
    EXPECT_EQ(mesh.layout.runs[1].first, 6u);
    // The unused vertex at x = 1 would have pulled the lower bound down to {1, 2, 3}.
    EXPECT_EQ(mesh.layout.runs[1].mins, (std::array<float, 3>{2, 3, 4})) << "bounds of the drawn vertices";
}

TEST(WorldMesh, SurfacesInOrderWithTheirLayerAndColourBytesOver255) {
    // No shader sides and no clusters are given, so nothing reorders the surfaces. Lightmap
    // numbers start at 0: with two pages, 1 is the last valid one and 2 falls back to layer -1, as
    // a surface without a lightmap does.
    const World world = world_of({surface(true, 1, {2, 0, 1}), surface(true, 2, {0, 1, 2}), surface(false, 0, {1, 1, 0})},
                                 2, {Brush::from_box({0, 0, 0}, {8, 8, 8})});
    const std::vector<WorldMeshVertex> mesh = triangle_list(build_world_mesh(world, {}));
    ASSERT_EQ(mesh.size(), 9u) << "brushes give nothing while surfaces exist";
    struct Expect {
        float x;
        float layer;
    };
    const std::vector<Expect> expected{{3, 1}, {1, 1}, {2, 1},    // lightmap 1 of 2 pages
                                       {1, -1}, {2, -1}, {3, -1},  // lightmap 2 is beyond the pages
                                       {2, -1}, {2, -1}, {1, -1}};  // no lightmap
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        const float x = expected[i].x;
        EXPECT_EQ(mesh[i].position, (std::array<float, 3>{x, x + 1, x + 2})) << i;
        EXPECT_EQ(mesh[i].normal, (std::array<float, 3>{0, 0, 1})) << i;
        EXPECT_EQ(mesh[i].uv_layer, (std::array<float, 3>{x / 10, x / 20, expected[i].layer})) << i;
    }
    // The first corner drawn is index 2, whose bytes are {10, 20, 30, 40}; the 40 is dropped.
    EXPECT_EQ(mesh[0].colour, (std::array<float, 3>{10.0f / 255, 20.0f / 255, 30.0f / 255}));
    EXPECT_EQ(mesh[1].colour, (std::array<float, 3>{1, 0, 51.0f / 255}));
    EXPECT_EQ(mesh[2].colour, (std::array<float, 3>{0, 1, 102.0f / 255}));
}

TEST(WorldMesh, BrushFacesAreFannedIntoGridTriangles) {
    // A cube with one vertical edge cut off: its top and bottom are pentagons.
    const float r = 1 / std::sqrt(2.0f);
    // The last plane keeps x + y <= 96, which takes the edge at (64, 64) off and leaves corners at
    // (64, 32) and (32, 64).
    const Brush cut = Brush::from_planes({{{1, 0, 0}, 64}, {{-1, 0, 0}, 0}, {{0, 1, 0}, 64}, {{0, -1, 0}, 0},
                                          {{0, 0, 1}, 64}, {{0, 0, -1}, 0}, {{r, r, 0}, 96 * r}});
    const std::vector<WorldMeshVertex> mesh = triangle_list(build_world_mesh(world_of({}, 0, {cut}), {}));
    // Five four-point sides give two triangles each and two pentagons give three each: 16
    // triangles, 48 corners.
    ASSERT_EQ(mesh.size(), 3u * (5 * 2 + 2 * 3));
    std::size_t top = 0;
    for (const WorldMeshVertex& v : mesh) {
        EXPECT_EQ(v.uv_layer, (std::array<float, 3>{0, 0, -2}));
        EXPECT_EQ(v.colour, (std::array<float, 3>{1, 1, 1}));
        if (v.normal == std::array<float, 3>{0, 0, 1}) {
            ++top;
            EXPECT_EQ(v.position[2], 64.0f);
        }
    }
    EXPECT_EQ(top, 9u) << "a five-point face gives three triangles";
    // The fan: first point, point j, point j + 1.
    const std::vector<BrushFace>& faces = brush_faces(cut);
    const BrushFace& first = faces.front();
    // A face of n points gives n - 2 triangles, and triangle j - 1 starts at corner 3 * (j - 1).
    // Reading from the start of the mesh works because the first face of the brush is the first
    // one written.
    for (std::size_t j = 1; j + 1 < first.points.size(); ++j) {
        const std::size_t at = 3 * (j - 1);
        EXPECT_EQ(mesh[at].position, (std::array<float, 3>{first.points[0].x, first.points[0].y, first.points[0].z}));
        EXPECT_EQ(mesh[at + 1].position, (std::array<float, 3>{first.points[j].x, first.points[j].y, first.points[j].z}));
        EXPECT_EQ(mesh[at + 2].position,
                  (std::array<float, 3>{first.points[j + 1].x, first.points[j + 1].y, first.points[j + 1].z}));
    }
    // Five boxes of six faces with two triangles each come to 180 indexes. The vertices are 120,
    // not 40, because corners are shared within a face but not between faces, whose normals
    // differ.
    EXPECT_EQ(build_world_mesh(square_world(), {}).indexes.size(), 5u * 6 * 6);
    EXPECT_EQ(build_world_mesh(square_world(), {}).vertices.size(), 5u * 6 * 4) << "a face's fan shares its corners";
}

TEST(WorldMesh, AThreePointFaceIsOneTriangle) {
    // A triangular prism: its top and bottom have three points each.
    const float r = 1 / std::sqrt(2.0f);
    // The planes keep x >= 0, y >= 0 and x + y <= 64, so the caps have corners at (0, 0), (64, 0)
    // and (0, 64).
    const Brush prism = Brush::from_planes(
        {{{-1, 0, 0}, 0}, {{0, -1, 0}, 0}, {{r, r, 0}, 64 * r}, {{0, 0, 1}, 64}, {{0, 0, -1}, 0}});
    const std::vector<WorldMeshVertex> mesh = triangle_list(build_world_mesh(world_of({}, 0, {prism}), {}));
    // This is the shortest fan: two caps of one triangle and three sides of two, 8 triangles and
    // 24 corners.
    ASSERT_EQ(mesh.size(), 3u * (1 + 1 + 3 * 2));
    std::size_t top = 0;
    for (const WorldMeshVertex& v : mesh) {
        if (v.normal == std::array<float, 3>{0, 0, 1}) ++top;
    }
    EXPECT_EQ(top, 3u);
}

// On a real map, whatever the vertices' sharing: the triangles drawn are
// the map's own, each with its own corners, once each.
TEST(WorldMesh, TheDrawnTrianglesAreTheMapsOwn) {
    const auto bytes = game_data_map_bytes("pak6-patch088.pk3", "pul1duel-oa");
    if (!bytes) GTEST_SKIP() << missing_game_data("pak6-patch088.pk3");
    const auto world = load_bsp("pul1duel-oa", *bytes);
    ASSERT_TRUE(world.has_value());
    using Triangle = std::array<float, 9>;
    std::vector<Triangle> maps;
    for (const Surface& surface : world->surfaces) {
        // The bound i + 2 keeps the reads inside the list and passes over a tail shorter than a
        // triangle.
        for (std::size_t i = 0; i + 2 < surface.indexes.size(); i += 3) {
            Triangle t;
            for (std::size_t k = 0; k < 3; ++k) {
                const Vec3& p = surface.vertices[surface.indexes[i + k]].position;
                t[3 * k] = p.x;
                t[3 * k + 1] = p.y;
                t[3 * k + 2] = p.z;
            }
            maps.push_back(t);
        }
    }
    const WorldMesh mesh = build_world_mesh(*world, {});
    // The right side is the triangle count, 196,362 / 3 = 65,454, so a vertex must serve more than
    // three corners on average.
    EXPECT_LT(mesh.vertices.size(), mesh.indexes.size() / 3) << "shared corners are one vertex";
    const std::vector<WorldMeshVertex> drawn = triangle_list(mesh);
    std::vector<Triangle> mesh_triangles;
    for (std::size_t i = 0; i + 2 < drawn.size(); i += 3) {
        Triangle t;
        for (std::size_t k = 0; k < 3; ++k)
            std::copy_n(drawn[i + k].position.begin(), 3, t.begin() + 3 * static_cast<long>(k));
        mesh_triangles.push_back(t);
    }
    // The mesh orders surfaces by sides and cluster, so both lists are sorted before comparing.
    // The corners inside a triangle are not sorted: a triangle with its winding turned would fail,
    // and so would one that is missing or drawn twice.
    std::ranges::sort(maps);
    std::ranges::sort(mesh_triangles);
    EXPECT_EQ(mesh_triangles.size(), 65'454u);
    EXPECT_TRUE(mesh_triangles == maps);
}

TEST(WorldMesh, RealMapsGiveTheirMeshesAndPages) {
    struct Case {
        const char* map;
        // Corners drawn, that is, the number of indexes; shared vertices are fewer.
        std::size_t vertices;
        std::size_t pages;
    };
    for (const Case& c : {Case{"aggressor", 9789, 3}, Case{"pul1duel-oa", 196362, 82}}) {
        const auto bytes = game_data_map_bytes("pak6-patch088.pk3", c.map);
        // A skip returns from the whole test, so the maps after this one are not tried either.
        if (!bytes) GTEST_SKIP() << missing_game_data("pak6-patch088.pk3");
        const auto world = load_bsp(c.map, *bytes);
        ASSERT_TRUE(world.has_value()) << c.map;
        EXPECT_EQ(build_world_mesh(*world, {}).indexes.size(), c.vertices) << c.map;
        EXPECT_EQ(world->lightmaps.size(), c.pages) << c.map;
        if (std::string_view(c.map) == "pul1duel-oa") {
            // Must hold before the first spawn is read below.
            ASSERT_EQ(world->spawns.size(), 14u);
            EXPECT_EQ(world->spawns[0].origin, (Vec3{912, -160, 225}));
            EXPECT_EQ(world->spawns[0].yaw, 160.0f);
        }
    }
}

// The count comes before any vertex is made: exact for surfaces, a bound
// from the plane counts for brushes, open ones too.
TEST(WorldMesh, TheVertexBoundCountsWithoutBuilding) {
    const World surfaces = world_of({surface(true, 1, {2, 0, 1}), surface(false, 0, {1, 1, 0, 0, 1, 2})}, 2,
                                    {Brush::from_box({0, 0, 0}, {8, 8, 8})});
    // 3 + 6 indexes; the box adds nothing, since the world has surfaces.
    EXPECT_EQ(world_mesh_vertex_bound(surfaces), 9u);
    EXPECT_EQ(world_mesh_vertex_bound(surfaces), build_world_mesh(surfaces, {}).indexes.size());

    std::vector<Brush> boxes;
    for (int i = 0; i < 5; ++i) {
        const float x = 32.0f * static_cast<float>(i);
        boxes.push_back(Brush::from_box({x, 0, 0}, {x + 8, 8, 8}));
    }
    const World brushes = world_of({}, 0, boxes);
    // The factor 7 fits a face that starts as a square and gains at most one corner from each of
    // the 5 other planes: 9 points, so 7 triangles. The bound is 630 while the boxes really need
    // 180.
    EXPECT_EQ(world_mesh_vertex_bound(brushes), 5u * 6 * 3 * 7);
    EXPECT_EQ(build_world_mesh(brushes, {}).indexes.size(), 5u * 36);

    // A box with a redundant seventh plane, and brushes of one, two and three
    // planes, whose faces are open squares.
    std::vector<Plane> planes = Brush::from_box({0, 0, 0}, {8, 8, 8}).planes;
    planes.push_back({{0, 0, 1}, 100});
    std::vector<Brush> odd{Brush::from_planes(planes)};
    for (std::size_t count = 1; count <= 3; ++count) {
        // The prefixes hold 2 * count - 1 planes, that is 1, 3 and 5, too few to close a box.
        odd.push_back(Brush::from_planes(std::vector<Plane>(planes.begin(), planes.begin() + static_cast<long>(2 * count - 1))));
    }
    // Each brush gets a world of its own, so that the slack of one cannot hide another going over
    // its bound.
    for (const Brush& brush : odd) {
        const World one = world_of({}, 0, {brush});
        EXPECT_LE(build_world_mesh(one, {}).indexes.size(), world_mesh_vertex_bound(one)) << brush.planes.size();
    }
}

TEST(WorldMesh, TheBudgetGrowsWithTheFileUpToItsCap) {
    // The budget is 262,144 plus a quarter of the file size: 6,000,000 bytes add 1,500,000. A
    // quarter of 256 MiB would be 67,108,864, far over the cap of 4,000,000.
    EXPECT_EQ(most_mesh_vertices(0), 262'144u);
    EXPECT_EQ(most_mesh_vertices(6'000'000), 262'144u + 1'500'000);
    EXPECT_EQ(most_mesh_vertices(256u << 20), 4'000'000u);
}

// Every map of the free data draws well within its budget.
TEST(WorldMesh, RealMapsAreWithinTheirBudget) {
    const std::vector<std::string> names = game_data_map_names("pak6-patch088.pk3");
    for (const std::string& name : names) {
        const auto bytes = game_data_map_bytes("pak6-patch088.pk3", name);
        if (!bytes) GTEST_SKIP() << missing_game_data("pak6-patch088.pk3");
        const auto world = load_bsp(name, *bytes);
        // A map that load_bsp refuses has no mesh to measure and is passed over.
        if (!world) continue;
        const std::uint64_t bound = world_mesh_vertex_bound(*world);
        // Equality, not just a bound, is expected here, as it is for worlds that draw surfaces
        // rather than brushes.
        EXPECT_EQ(bound, build_world_mesh(*world, {}).indexes.size()) << name;
        EXPECT_LE(bound * 2, most_mesh_vertices(bytes->size())) << name << ": " << bytes->size() << " bytes";
    }
}

// Surfaces 0..3: one-sided in cluster 5, two-sided in clusters 2 and 9,
// one-sided in no cluster, one-sided in cluster 1, each a triangle (the
// last two: two).
World sided_world() {
    std::vector<Surface> surfaces{surface(false, 0, {0, 1, 2}), surface(false, 0, {2, 1, 0}),
                                  surface(false, 0, {0, 1, 2, 0, 2, 1}), surface(false, 0, {1, 2, 0, 0, 1, 2})};
    // The capitals in Grates/B are deliberate test data: two_sided_grates names it in lower case,
    // so the match has to ignore case.
    const std::vector<std::string> shaders{"walls/a", "Grates/B", "walls/a", "walls/c"};
    const std::vector<std::vector<std::int32_t>> clusters{{5}, {2, 9}, {}, {1}};
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        surfaces[i].shader = shaders[i];
        surfaces[i].clusters = clusters[i];
    }
    World world = world_of(std::move(surfaces), 0);
    // The tree holds no nodes; the run test checks just that it is passed on to the layout.
    world.tree = BspTree{};
    world.tree->row_size = 3;
    return world;
}

// Names one shader, so surfaces with another shader keep the default, front.
ShaderSides two_sided_grates() {
    ShaderSides sides;
    parse_shader_sides("grates/b { cull none }", sides);
    return sides;
}

TEST(WorldMesh, EachSurfaceIsARunOrderedBySidesThenFirstClusterWithItsBounds) {
    const WorldMesh mesh = build_world_mesh(sided_world(), two_sided_grates());
    ASSERT_EQ(mesh.indexes.size(), 18u);
    struct Expect {
        std::uint32_t first, count;
        SurfaceSides sides;
        std::vector<std::int32_t> clusters;
        float first_x;  // the run's first vertex
    };
    // Surface 3 goes before surface 0 because cluster 1 sorts before 5. The index counts 6, 3, 6,
    // 3 put the firsts at 0, 6, 9 and 15. The last column is the first index plus one: surface 3
    // starts with index 1, so x = 2.
    const std::vector<Expect> expected{{0, 6, SurfaceSides::front, {1}, 2},  // surface 3
                                       {6, 3, SurfaceSides::front, {5}, 1},  // surface 0
                                       {9, 6, SurfaceSides::front, {}, 1},   // surface 2: in no cluster, last
                                       {15, 3, SurfaceSides::both, {2, 9}, 3}};
    ASSERT_EQ(mesh.layout.runs.size(), 4u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const WorldMeshRun& run = mesh.layout.runs[i];
        EXPECT_EQ(run.first, expected[i].first) << i;
        EXPECT_EQ(run.count, expected[i].count) << i;
        EXPECT_EQ(run.sides, expected[i].sides) << i;
        // first_cluster is a position in layout.clusters, not a cluster number; a run in no
        // cluster gives an empty slice.
        const std::vector<std::int32_t> clusters(mesh.layout.clusters.begin() + run.first_cluster,
                                                 mesh.layout.clusters.begin() + run.first_cluster + run.cluster_count);
        EXPECT_EQ(clusters, expected[i].clusters) << i;
        EXPECT_EQ(mesh.vertices[mesh.indexes[run.first]].position[0], expected[i].first_x) << i;
        // The four surfaces use their three corners at least once, so they share the same bounds.
        EXPECT_EQ(run.mins, (std::array<float, 3>{1, 2, 3})) << i;
        EXPECT_EQ(run.maxs, (std::array<float, 3>{3, 4, 5})) << i;
    }
    EXPECT_TRUE(mesh.layout.visibility.has_value()) << "the map's tree goes with the mesh";
}

// Compares bytes, which is stricter than comparing floats: 0 and -0 count as different. The size
// check comes first so that memcmp never reads past the end of b.
bool same_vertices(const std::vector<WorldMeshVertex>& a, const std::vector<WorldMeshVertex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(WorldMeshVertex)) == 0;
}

TEST(WorldMeshJob, TheThreadMakesTheMeshTheCallWouldMake) {
    const World world = sided_world();
    Result<WorldMeshJob> job = WorldMeshJob::start(world, two_sided_grates());
    ASSERT_TRUE(job) << job.error();
    std::optional<BuiltWorldMesh> built;
    // The job gives its result once, so the polling lambda must store what it takes; asking again
    // after the wait would yield nothing.
    ASSERT_TRUE(test::wait_until([&] { return (built = job->take_if_done()).has_value(); }));
    const WorldMesh direct = build_world_mesh(world, two_sided_grates());
    EXPECT_TRUE(same_vertices(built->mesh.vertices, direct.vertices));
    EXPECT_EQ(built->mesh.indexes, direct.indexes);
    EXPECT_EQ(built->mesh.layout.runs.size(), direct.layout.runs.size());
    EXPECT_EQ(built->mesh.layout.clusters, direct.layout.clusters);
    // This world has no pages, so both sides are empty here; the next test covers a map with 82.
    EXPECT_EQ(built->lightmap_pages, world.lightmaps);
    EXPECT_FALSE(job->take_if_done()) << "a spent job gives nothing more";
}

TEST(WorldMeshJob, AJobOutlivesTheWorldItWasStartedFromAndCanBeDroppedUnfinished) {
    const auto bytes = game_data_map_bytes("pak6-patch088.pk3", "pul1duel-oa");
    if (!bytes) GTEST_SKIP() << missing_game_data("pak6-patch088.pk3");
    // Held in an optional so that it can be destroyed while the job may still be running.
    std::optional<World> world = load_bsp("pul1duel-oa", *bytes).value();
    Result<WorldMeshJob> job = WorldMeshJob::start(*world, {});
    ASSERT_TRUE(job) << job.error();
    // From here on the job can use nothing but what it holds itself; a reference into the world
    // would dangle.
    world.reset();
    std::optional<BuiltWorldMesh> built;
    ASSERT_TRUE(test::wait_until([&] { return (built = job->take_if_done()).has_value(); }));
    EXPECT_EQ(built->mesh.indexes.size(), 196'362u);
    EXPECT_EQ(built->lightmap_pages.size(), 82u);
    // The temporary world is gone at the end of this statement, and the job is destroyed at the
    // end of the test without being asked for its result. The test passes if that neither hangs
    // nor crashes.
    Result<WorldMeshJob> dropped = WorldMeshJob::start(square_world(), {});
    ASSERT_TRUE(dropped);
}

}  // namespace
}  // namespace varlo::testing
