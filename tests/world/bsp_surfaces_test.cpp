// Render surfaces, patches and lightmap pages as the IBSP reader makes them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ibsp_writer.hpp"
#include "world/bsp.hpp"

namespace varlo {
namespace {

using testing::IbspMap;

// Tests that expect a refusal or damage the bytes cannot use this and call load_bsp themselves.
World load(const IbspMap& map) {
    auto world = load_bsp("test", testing::write_ibsp(map));
    EXPECT_TRUE(world) << map_error_text(world.error());
    return std::move(*world);
}

// The values are positions in the shader list of surface_map, so both must be changed together.
// With six entries, 6 is the first number past the list.
enum Shader : std::int32_t { plain, sky, nodraw, solid, solid_nodraw, clip_sky };

// Shaders by the enum above; then four vertices of a quad, and a 3 x 3
// patch grid of 64 x 64 units in z = 0 with upward normals.
IbspMap surface_map() {
    IbspMap map;
    // Pairs of surface flags and contents. Flag 0x4 marks sky and 0x80 a surface that is not
    // drawn; contents 0x1 and 0x10000 collide. Drawing and colliding are therefore set
    // independently.
    map.shaders = {{0, 0}, {0x4, 0}, {0x80, 0}, {0, 0x1}, {0x80, 0x1}, {0x4, 0x10000}};
    for (int i = 0; i < 4; ++i) {
        WorldVertex v;
        // The corners come out as (0, 0), (10, 0), (0, 10) and (10, 10). The lightmap u and the
        // fourth colour byte below grow with i, so a test can tell which vertex it was given.
        v.position = {static_cast<float>(i % 2 * 10), static_cast<float>(i / 2 * 10), 5};
        v.lightmap_u = 0.125f * static_cast<float>(i);
        v.normal = {0, 0, 1};
        v.colour = {1, 2, 3, static_cast<std::uint8_t>(i)};
        map.vertices.push_back(v);
    }
    // The patch grid takes vertices 4 to 12, row by row, which makes 13 vertices in total. The
    // range cases further down are measured against that number.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            WorldVertex v;
            v.position = {static_cast<float>(32 * c), static_cast<float>(32 * r), 0};
            v.normal = {0, 0, 1};
            map.vertices.push_back(v);
        }
    }
    // The first six are the two triangles of the quad. The last three include 4, which is one too
    // high for a surface of four vertices and is used only to provoke a refusal.
    map.indexes = {0, 1, 2, 2, 1, 3, 0, 1, 4};
    return map;
}

// Type 1 is a plain polygon and type 3 a triangle mesh; both take their triangles from the index
// list, so one helper serves for the two.
SurfaceRecord planar(std::int32_t shader, std::int32_t type = 1) {
    return {.shader = shader, .type = type, .first_vertex = 0, .vertex_count = 4, .first_index = 0,
            .index_count = 6, .lightmap = 2};
}

// Type 2 is a curved patch, drawn from its control points and not from indexes, so the index range
// stays empty. Lightmap -1 means that it has none.
SurfaceRecord patch(std::int32_t shader) {
    return {.shader = shader, .type = 2, .first_vertex = 4, .vertex_count = 9, .lightmap = -1,
            .patch_width = 3, .patch_height = 3};
}

// The map has no lightmap pages, yet page 2 is kept: the number is passed on without a check
// against the pages. Indexes are relative to the surface's first vertex and are not shifted when
// the vertices are copied out.
TEST(BspSurfaces, APlanarSurfaceIsCopiedWithItsLightmapAndIndexes) {
    IbspMap map = surface_map();
    map.surfaces = {planar(plain), planar(plain, 3)};
    map.surfaces[1].lightmap = -1;
    map.surfaces[1].first_vertex = 1;
    map.surfaces[1].vertex_count = 3;
    map.surfaces[1].index_count = 3;
    const World world = load(map);
    ASSERT_EQ(world.surfaces.size(), 2u);
    const Surface& quad = world.surfaces[0];
    EXPECT_TRUE(quad.has_lightmap);
    EXPECT_EQ(quad.lightmap, 2u);
    ASSERT_EQ(quad.vertices.size(), 4u);
    EXPECT_EQ(quad.indexes, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(quad.vertices[3].position, (Vec3{10, 10, 5}));
    EXPECT_EQ(quad.vertices[3].lightmap_u, 0.375f);
    EXPECT_EQ(quad.vertices[3].lightmap_v, 0.0f);
    EXPECT_EQ(quad.vertices[3].normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(quad.vertices[3].colour, (std::array<std::uint8_t, 4>{1, 2, 3, 3}));
    const Surface& soup = world.surfaces[1];
    EXPECT_FALSE(soup.has_lightmap);
    // -1 is stored as an unsigned number, so has_lightmap must be tested before the page number is
    // used.
    EXPECT_EQ(soup.lightmap, 0xffffffffu);
    ASSERT_EQ(soup.vertices.size(), 3u);
    // The record starts at vertex 1 of the map, whose fourth colour byte is 1, so the copy begins
    // at the right place.
    EXPECT_EQ(soup.vertices[0].colour[3], 1);
    EXPECT_EQ(soup.indexes, (std::vector<std::uint32_t>{0, 1, 2}));
    // Drawn surfaces never collide.
    EXPECT_TRUE(world.brushes.empty());
}

// The label becomes part of the test's name, so it has to be unique and limited to letters, digits
// and underscores.
struct SkippedCase {
    std::string label;
    SurfaceRecord record;
};

void PrintTo(const SkippedCase& c, std::ostream* out) { *out << c.label; }

// The record is a copy, so a case can alter one field of a standard record in place. Lambdas
// without captures convert to the plain function pointer.
SurfaceRecord with(SurfaceRecord record, void (*change)(SurfaceRecord&)) {
    change(record);
    return record;
}

class BspSkippedSurface : public ::testing::TestWithParam<SkippedCase> {};

TEST_P(BspSkippedSurface, GivesNeitherASurfaceNorBrushes) {
    IbspMap map = surface_map();
    // A good surface follows the bad one, which shows that the reader goes on after a skip.
    // Several bad records use the solid shader, because only then does an empty brush list say
    // anything.
    map.surfaces = {GetParam().record, planar(plain)};
    const World world = load(map);
    ASSERT_EQ(world.surfaces.size(), 1u);
    EXPECT_EQ(world.surfaces[0].vertices.size(), 4u);
    EXPECT_TRUE(world.brushes.empty());
}

// The limits are 13 vertices, 9 indexes and 6 shaders: 10 + 4 and 5 + 9 both give 14 vertices, and
// an index count of 10 is one too many. Starting at index 6 reads 0, 1, 4, where 4 equals the
// vertex count. Sizes 1 x 9 and -3 x -3 both multiply to the right 9, so the sides of a patch need
// checks of their own besides the product. 5 x 858993461 is 2^32 + 9, so the product has to be
// formed in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Records, BspSkippedSurface,
    ::testing::Values(
        SkippedCase{"sky", planar(sky)}, SkippedCase{"nodraw", planar(nodraw)},
        SkippedCase{"sky_patch", patch(sky)}, SkippedCase{"shader_past_the_list", planar(6)},
        SkippedCase{"negative_shader", planar(-1)}, SkippedCase{"solid_patch_shader_past_the_list", patch(6)},
        SkippedCase{"flare", planar(plain, 4)}, SkippedCase{"type_zero", planar(plain, 0)},
        SkippedCase{"index_equal_to_vertex_count",
                    with(planar(plain), [](SurfaceRecord& r) { r.first_index = 6, r.index_count = 3; })},
        SkippedCase{"index_range_past_the_list", with(planar(plain), [](SurfaceRecord& r) { r.index_count = 10; })},
        SkippedCase{"negative_first_index", with(planar(plain), [](SurfaceRecord& r) { r.first_index = -1; })},
        SkippedCase{"vertex_range_past_the_list", with(planar(plain), [](SurfaceRecord& r) { r.first_vertex = 10; })},
        SkippedCase{"negative_vertex_count", with(planar(plain), [](SurfaceRecord& r) { r.vertex_count = -4; })},
        SkippedCase{"huge_vertex_range",
                    with(planar(plain), [](SurfaceRecord& r) { r.first_vertex = r.vertex_count = 0x7fffffff; })},
        SkippedCase{"solid_patch_past_the_vertices", with(patch(solid), [](SurfaceRecord& r) { r.first_vertex = 5; })},
        SkippedCase{"patch_size_not_its_vertex_count",
                    with(patch(solid), [](SurfaceRecord& r) { r.vertex_count = 8; })},
        SkippedCase{"patch_too_narrow",
                    with(patch(solid), [](SurfaceRecord& r) { r.patch_width = 1, r.patch_height = 9; })},
        SkippedCase{"patch_of_negative_size",
                    with(patch(solid), [](SurfaceRecord& r) { r.patch_width = -3, r.patch_height = -3; })},
        // 4 x 2 control points: even sizes are no valid patch.
        SkippedCase{"even_sized_patch",
                    with(patch(solid), [](SurfaceRecord& r) { r.vertex_count = 8, r.patch_width = 4, r.patch_height = 2; })},
        // 5 x 858993461 wraps to 9 in 32 bits.
        SkippedCase{"patch_size_wrapping_in_32_bits",
                    with(patch(solid), [](SurfaceRecord& r) { r.patch_width = 5, r.patch_height = 858993461; })}),
    [](const ::testing::TestParamInfo<SkippedCase>& item) { return item.param.label; });

// A 3 x 3 patch is a single curved piece, cut here into 8 x 8 cells. That gives 9 x 9 = 81
// vertices and 64 * 2 = 128 triangles, so 384 indexes, and the brush count matches the triangle
// count.
TEST(BspSurfaces, ASolidDrawnPatchIsBothDrawnAndSolid) {
    IbspMap map = surface_map();
    map.surfaces = {patch(solid)};
    const World world = load(map);
    ASSERT_EQ(world.surfaces.size(), 1u);
    EXPECT_FALSE(world.surfaces[0].has_lightmap);
    EXPECT_EQ(world.surfaces[0].vertices.size(), 81u);
    EXPECT_EQ(world.surfaces[0].indexes.size(), 384u);
    ASSERT_EQ(world.brushes.size(), 128u);
    // The box spans 5..35 in x and y, well inside the patch. Its underside is 24 below the origin,
    // so it rests at 24 plus the gap of 0.125 that the trace keeps from a surface.
    const TraceResult fall = world.trace({20, 20, 50}, {20, 20, -50}, {-15, -15, -24}, {15, 15, 32});
    EXPECT_FALSE(fall.start_solid);
    EXPECT_EQ(fall.normal, (Vec3{0, 0, 1}));
    EXPECT_FLOAT_EQ(fall.end.z, 24.125f);
    EXPECT_EQ(fall.surface_flags, 0u);
}

// Nothing is drawn here, one patch being nodraw and the other sky, but both have contents that
// collide: 2 * 128 = 256 brushes. The reader must not leave a patch record as soon as it finds it
// invisible.
TEST(BspSurfaces, ANodrawPatchOfASolidShaderStillCollides) {
    IbspMap map = surface_map();
    map.surfaces = {patch(solid_nodraw), patch(clip_sky)};
    const World world = load(map);
    EXPECT_TRUE(world.surfaces.empty());
    EXPECT_EQ(world.brushes.size(), 256u);
}

TEST(BspSurfaces, ANonSolidPatchIsDrawnButNeverCollides) {
    IbspMap map = surface_map();
    map.surfaces = {patch(plain)};
    // The helper gives patches no lightmap, so one is set to show that a patch keeps its page
    // number as a flat surface does.
    map.surfaces[0].lightmap = 1;
    const World world = load(map);
    ASSERT_EQ(world.surfaces.size(), 1u);
    EXPECT_TRUE(world.surfaces[0].has_lightmap);
    EXPECT_EQ(world.surfaces[0].lightmap, 1u);
    EXPECT_TRUE(world.brushes.empty());
}

TEST(BspSurfaces, PatchBrushesFollowTheWorldBrushesAndSurfacesKeepTheirOrder) {
    IbspMap map = surface_map();
    // The box lies at x 492..508, far from the patch at 0..64, so its lowest x alone identifies it
    // among the brushes.
    map.planes = {{{1, 0, 0}, 508}, {{-1, 0, 0}, -492}, {{0, 1, 0}, 8}, {{0, -1, 0}, 8}, {{0, 0, 1}, 8}, {{0, 0, -1}, 8}};
    for (std::int64_t p = 0; p < 6; ++p) map.brush_sides.push_back({p, 0});
    map.brushes = {{0, 6, solid}};
    map.models = {{{}, {}, 0, 1}};
    map.surfaces = {planar(plain), patch(solid), planar(plain, 3)};
    const World world = load(map);
    // One brush from model 0 comes first, then 128 from the patch. The vertex counts 4, 81 and 4
    // below show that patches are not moved behind the flat surfaces.
    ASSERT_EQ(world.brushes.size(), 129u);
    EXPECT_EQ(world.brushes[0].mins.x, 492.0f);
    ASSERT_EQ(world.surfaces.size(), 3u);
    EXPECT_EQ(world.surfaces[0].vertices.size(), 4u);
    EXPECT_EQ(world.surfaces[1].vertices.size(), 81u);
    EXPECT_EQ(world.surfaces[2].vertices.size(), 4u);
}

TEST(BspLightmaps, WholePagesAreKeptAShorterBlockAtTheEndIsDropped) {
    IbspMap map;
    // 100000 bytes are two pages of 49152 and 1696 bytes over, too few for a third.
    map.lightmaps.resize(100000);
    // The pattern repeats after 251 bytes, which does not divide the page size, so the two pages
    // differ and a page cut at a shifted offset would be noticed.
    for (std::size_t i = 0; i < map.lightmaps.size(); ++i) map.lightmaps[i] = static_cast<char>(i * 7 % 251);
    const World world = load(map);
    ASSERT_EQ(world.lightmaps.size(), 2u);
    for (std::size_t page = 0; page < 2; ++page) {
        ASSERT_EQ(world.lightmaps[page].size(), 49152u);
        EXPECT_TRUE(std::equal(world.lightmaps[page].begin(), world.lightmaps[page].end(),
                               reinterpret_cast<const std::uint8_t*>(map.lightmaps.data()) + page * 49152));
    }
}

// Surface records 0 (sky, not drawn), 1 and 2 (drawn, so the world's
// surfaces 0 and 1), 3 (a patch, surface 2); four leaves in clusters 4, 7,
// none and 4 again.
IbspMap clustered_map() {
    IbspMap map = surface_map();
    map.shader_names = {"textures/base/floor", "textures/sky/night", "", "Textures\\Grate"};
    map.surfaces = {planar(sky), planar(plain), planar(solid), patch(plain)};
    map.leaf_clusters = {4, 7, -1, 4};
    // A run is a first entry and a count in the leaf surface list, whose values are record numbers
    // in the map. Leaf 0 lists records 0 and 1, leaf 1 records 1 and 2, leaf 2 record 3, and leaf
    // 3 records 2 and 1.
    map.leaf_surface_runs = {{0, 2}, {2, 2}, {4, 1}, {5, 2}};
    map.leaf_surfaces = {0, 1, 1, 2, 3, 2, 1};
    return map;
}

// The undrawn sky record shifts the numbering, so record numbers must be translated before
// clusters are added. Record 1 is seen from clusters 4, 7 and 4 again and keeps {4, 7}; record 2
// is met in 7 first and then in 4.
TEST(BspSurfaces, EachDrawnSurfaceKeepsItsShaderNameAndTheClustersOfItsLeaves) {
    const World world = load(clustered_map());
    ASSERT_EQ(world.surfaces.size(), 3u);
    EXPECT_EQ(world.surfaces[0].shader, "textures/base/floor");
    EXPECT_EQ(world.surfaces[1].shader, "Textures\\Grate") << "kept as the map spells it";
    EXPECT_EQ(world.surfaces[2].shader, "textures/base/floor");
    EXPECT_EQ(world.surfaces[0].clusters, (std::vector<std::int32_t>{4, 7})) << "each cluster once, leaf order";
    EXPECT_EQ(world.surfaces[1].clusters, (std::vector<std::int32_t>{7, 4}));
    EXPECT_TRUE(world.surfaces[2].clusters.empty()) << "listed only by a leaf in no cluster";
}

TEST(BspSurfaces, DamagedLeafListsOnlyLeaveClustersOut) {
    struct Case {
        const char* what;
        std::vector<std::array<std::int32_t, 2>> runs;
        std::vector<std::int32_t> list;
        std::vector<std::int32_t> clusters_of_surface_0;
    };
    // Leaf 0 has cluster 4 and leaf 1 cluster 7. A bad run is dropped whole and not trimmed, since
    // trimming {0, 9} to the one entry would add cluster 4. -1 + 2 = 1 is a valid end, so the
    // start needs its own check. In the last row 0 is the sky record, and -5 and 40 name none of
    // the four records.
    const std::vector<Case> cases{
        {"a run past the list's end", {{0, 9}, {0, 1}}, {1}, {7}},
        {"a negative first entry", {{-1, 2}, {0, 1}}, {1}, {7}},
        {"entries naming no record or a hidden one", {{0, 3}, {}}, {-5, 0, 40}, {}},
    };
    for (const Case& c : cases) {
        IbspMap map = clustered_map();
        map.leaf_surface_runs = c.runs;
        map.leaf_surfaces = c.list;
        const World world = load(map);
        ASSERT_EQ(world.surfaces.size(), 3u) << c.what;
        EXPECT_EQ(world.surfaces[0].clusters, c.clusters_of_surface_0) << c.what;
    }
    IbspMap outside = clustered_map();
    std::vector<std::uint8_t> file = testing::write_ibsp(outside);
    // The range is spoilt after writing because the writer fills in the header itself. Here the
    // whole list is out of reach, not just single runs, and surfaces then simply have no clusters.
    testing::set_lump_entry(file, testing::ibsp_leaf_surfaces, 1 << 30, 8);
    const auto world = load_bsp("test", file);
    ASSERT_TRUE(world) << "the leaf lists are not needed to play the map";
    EXPECT_TRUE(world->surfaces[0].clusters.empty());
}

TEST(BspLightmaps, LessThanOnePageGivesNone) {
    IbspMap map;
    // One byte less than a page, the largest block that must still give nothing.
    map.lightmaps = std::string(49151, '\x01');
    EXPECT_TRUE(load(map).lightmaps.empty());
}

}  // namespace
}  // namespace varlo
