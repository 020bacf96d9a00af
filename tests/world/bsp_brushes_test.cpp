// Collision brushes, models and jump pads as the IBSP reader makes them.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ibsp_writer.hpp"
#include "world/bsp.hpp"
#include "world/bsp_tables.hpp"

namespace varlo {
namespace {

using testing::IbspMap;

// The map goes through its byte form and back, so a test built on this checks the reader against
// the file layout. EXPECT_TRUE streams the reader's message only when the load fails.
World load(const IbspMap& map) {
    auto world = load_bsp("test", testing::write_ibsp(map));
    EXPECT_TRUE(world) << map_error_text(world.error());
    // The result object wraps the World, so it has to be moved out explicitly; a plain return of
    // *world would copy it.
    return std::move(*world);
}

// Six planes of a cube of half-size 8 around x = centre.
std::vector<Plane> cube_planes(float centre) {
    // Normals point out of the cube and the distance is measured along the normal, so the negative
    // sides subtract the centre. For centre 32 the x planes have distances 40 and -24, which bound
    // x to 24..40.
    return {{{1, 0, 0}, centre + 8}, {{-1, 0, 0}, 8 - centre}, {{0, 1, 0}, 8},
            {{0, -1, 0}, 8},         {{0, 0, 1}, 8},            {{0, 0, -1}, 8}};
}

// One cube brush per shader, side by side along x, all in model 0.
IbspMap cubes_with_shaders(const std::vector<ShaderFlags>& shaders, const std::vector<std::int32_t>& brush_shaders) {
    IbspMap map;
    map.shaders = shaders;
    for (std::size_t b = 0; b < brush_shaders.size(); ++b) {
        // Cubes are 16 wide and 32 apart, so a vertical ray at x = 32 * b meets brush b alone.
        // Brush 2, for instance, covers x 56..72.
        const std::vector<Plane> planes = cube_planes(static_cast<float>(32 * b));
        map.planes.insert(map.planes.end(), planes.begin(), planes.end());
        // A side is a plane index and a shader index. Sides use shader 0 whatever the brush uses,
        // so a brush's contents can only come from its own shader.
        for (std::int64_t s = 0; s < 6; ++s) map.brush_sides.push_back({static_cast<std::int64_t>(6 * b) + s, 0});
        map.brushes.push_back({static_cast<std::int32_t>(6 * b), 6, brush_shaders[b]});
    }
    map.models = {{{}, {}, 0, static_cast<std::int32_t>(brush_shaders.size())}};
    return map;
}

// Shaders are pairs of surface flags and contents. Brushes 0, 1 and 4 have contents 0x1, 0x10000
// and 0x10001 and stay, with lowest x at -8, 32 - 8 = 24 and 128 - 8 = 120. Contents 0x20000 and 0
// do not collide, and shader numbers 5 and -1 lie outside the list of five, so those brushes go
// too.
TEST(BspBrushes, OnlySolidAndPlayerClipContentsCollide) {
    const World world = load(cubes_with_shaders({{0, 0x1}, {0, 0x10000}, {0, 0x20000}, {0, 0}, {0, 0x10001}},
                                                {0, 1, 2, 3, 4, 5, -1}));
    ASSERT_EQ(world.brushes.size(), 3u);
    EXPECT_EQ(world.brushes[0].mins, (Vec3{-8, -8, -8}));
    EXPECT_EQ(world.brushes[1].mins, (Vec3{24, -8, -8}));
    EXPECT_EQ(world.brushes[2].mins, (Vec3{120, -8, -8}));
    const TraceResult hit = world.trace({0, 0, 100}, {0, 0, -100}, {}, {});
    EXPECT_EQ(hit.normal, (Vec3{0, 0, 1}));
    // x = 64 is the middle of the brush with contents 0x20000; the ray crosses it without a hit.
    EXPECT_FALSE(world.trace({64, 0, 100}, {64, 0, -100}, {}, {}).fraction < 1);
}

// Planes and side flags are parallel lists, so dropping a side from one alone would shift the
// flags of the sides after it. A bad shader number is milder: the side stays and its flags become
// 0.
TEST(BspBrushes, ASideWithABadPlaneIsDroppedWithItsFlag) {
    IbspMap map = cubes_with_shaders({{0x10, 1}, {0x20, 1}}, {0});
    // Entries 2 and 4 name planes 99 and -1 and are dropped. Entries 5 and 6 name shaders 7 and -1
    // and keep planes 3 and 4 with flags 0. What is left is planes 0 to 5 in order.
    map.brush_sides = {{0, 0}, {1, 1}, {99, 1}, {2, 0}, {-1, 0}, {3, 7}, {4, -1}, {5, 1}};
    map.brushes = {{0, 8, 0}};
    const World world = load(map);
    ASSERT_EQ(world.brushes.size(), 1u);
    const Brush& brush = world.brushes[0];
    const std::vector<Plane> expected = cube_planes(0);
    ASSERT_EQ(brush.planes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(brush.planes[i].normal, expected[i].normal) << i;
        EXPECT_EQ(brush.planes[i].distance, expected[i].distance) << i;
    }
    EXPECT_EQ(brush.side_flags, (std::vector<std::uint32_t>{0x10, 0x20, 0x10, 0, 0, 0x20}));
    EXPECT_EQ(brush.mins, (Vec3{-8, -8, -8}));
    EXPECT_EQ(brush.maxs, (Vec3{8, 8, 8}));
    // Four rays check the pairing from outside: +z is plane 4 with flags 0, +y plane 2 with 0x10,
    // +x plane 0 with 0x10 and -x plane 1 with 0x20.
    EXPECT_EQ(world.trace({0, 0, 100}, {0, 0, -100}, {}, {}).surface_flags, 0u);
    EXPECT_EQ(world.trace({0, 100, 0}, {0, -100, 0}, {}, {}).surface_flags, 0x10u);
    EXPECT_EQ(world.trace({100, 0, 0}, {-100, 0, 0}, {}, {}).surface_flags, 0x10u);
    EXPECT_EQ(world.trace({-100, 0, 0}, {100, 0, 0}, {}, {}).surface_flags, 0x20u);
}

TEST(BspBrushes, ABrushWithABadSideRangeIsSkippedOneWithoutUsableSidesIsKept) {
    // Two good brushes supply twelve sides, so a range is usable when it starts at 0 or later and
    // ends at 12 or before. 10 + 3 = 13 is one too far.
    IbspMap map = cubes_with_shaders({{0, 1}}, {0, 0});
    map.brushes.push_back({10, 3, 0});           // past the twelve sides
    map.brushes.push_back({-1, 2, 0});           // negative first side
    map.brushes.push_back({0, -1, 0});           // negative count
    // The sum of these two is -2 in signed 32-bit arithmetic, which would slip under an upper
    // limit of 12.
    map.brushes.push_back({0x7fffffff, 0x7fffffff, 0});
    map.brushes.push_back({12, 0, 0});           // an empty range at the end
    // Model 0 counted only the first two brushes; without the new count the added ones would be
    // left out for not belonging to the model, whatever their ranges.
    map.models[0].brush_count = static_cast<std::int32_t>(map.brushes.size());
    const World world = load(map);
    ASSERT_EQ(world.brushes.size(), 3u);
    EXPECT_TRUE(world.brushes[2].planes.empty());
    EXPECT_TRUE(brush_faces(world.brushes[2]).empty());
    // With no plane to bound it the box stays inverted, minimum above maximum, so it overlaps
    // nothing.
    EXPECT_EQ(world.brushes[2].mins.x, max_f32);
    EXPECT_EQ(world.brushes[2].maxs.x, -max_f32);
}

// The tails are one byte short of a whole record: planes take 16 bytes, brush sides 8, brushes 12
// and shaders 72. Rounding the record count up would read beyond the lump or add a seventh plane.
TEST(BspBrushes, APartialRecordAtTheEndOfALumpIsIgnored) {
    IbspMap map = cubes_with_shaders({{0, 1}}, {0});
    map.tails[testing::ibsp_planes] = std::string(15, '\x7f');
    map.tails[testing::ibsp_brush_sides] = std::string(7, '\x01');
    map.tails[testing::ibsp_brushes] = std::string(11, '\x00');
    map.tails[testing::ibsp_shaders] = std::string(71, '\x01');
    const World world = load(map);
    ASSERT_EQ(world.brushes.size(), 1u);
    ASSERT_TRUE(world.tree.has_value());
    EXPECT_EQ(world.tree->planes.size(), 6u);
}

TEST(BspBrushes, OnlyModelZerosBrushesAreWorldBrushes) {
    IbspMap map = cubes_with_shaders({{0, 1}}, {0, 0, 0});
    // Model 0 holds just brush 1, centred at x = 32, while model 1 claims all three. The single
    // result with lowest x 24 shows that neither model 1 nor the full brush list is used.
    map.models = {{{}, {}, 1, 1}, {{}, {}, 0, 3}};
    const World world = load(map);
    ASSERT_EQ(world.brushes.size(), 1u);
    EXPECT_EQ(world.brushes[0].mins.x, 24.0f);
}

BspTables five_brush_tables() {
    // These tables are filled by hand, without a file, so model_brushes can be given ranges
    // directly. The five brushes share the same six sides; numbers 0, 2 and 4 use the solid
    // shader, 1 and 3 the one with no contents.
    BspTables tables;
    tables.shaders = {{0, 1}, {0, 0}};
    tables.planes = cube_planes(0);
    for (std::int64_t p = 0; p < 6; ++p) tables.brush_sides.push_back({p, 0});
    tables.brushes = {{0, 6, 0}, {0, 6, 1}, {0, 6, 0}, {0, 6, 1}, {0, 6, 0}};
    return tables;
}

// The expected sizes are for the same range without and with the filter on solid contents.
struct ModelRangeCase {
    std::int64_t first;
    std::int64_t count;
    std::size_t all;
    std::size_t solid;
};

// GoogleTest finds this overload by argument type and uses it to describe the parameter in place
// of a dump of its bytes.
void PrintTo(const ModelRangeCase& c, std::ostream* out) { *out << "first " << c.first << ", count " << c.count; }

class ModelBrushes : public ::testing::TestWithParam<ModelRangeCase> {};

TEST_P(ModelBrushes, TheRangeIsTakenAsUnsignedAndCutAtTheLastRecord) {
    BspTables tables = five_brush_tables();
    tables.models = {{{}, {}, GetParam().first, GetParam().count}};
    EXPECT_EQ(model_brushes(tables, 0, false).size(), GetParam().all);
    EXPECT_EQ(model_brushes(tables, 0, true).size(), GetParam().solid);
}

// {3, 10} is cut to brushes 3 and 4, of which only 4 is solid. A count of -1 becomes huge, so {2,
// -1} runs to the end: brushes 2, 3 and 4, two of them solid. A first of -1 becomes huge as well
// and gives nothing, though -1 + 5 would wrap to 4 and look like a valid end.
INSTANTIATE_TEST_SUITE_P(Ranges, ModelBrushes,
                         ::testing::Values(ModelRangeCase{0, 5, 5, 3}, ModelRangeCase{1, 2, 2, 1},
                                           ModelRangeCase{3, 10, 2, 1}, ModelRangeCase{2, -1, 3, 2},
                                           ModelRangeCase{-1, 5, 0, 0}, ModelRangeCase{5, 1, 0, 0},
                                           ModelRangeCase{0, 0, 0, 0}, ModelRangeCase{-2147483648, -1, 0, 0}));

TEST(ModelBrushesOutOfRange, AModelTheMapDoesNotHaveHasNoBrushes) {
    BspTables tables = five_brush_tables();
    tables.models = {{{}, {}, 0, 5}};
    EXPECT_EQ(model_brushes(tables, 0, false).size(), 5u);
    EXPECT_TRUE(model_brushes(tables, 1, false).empty());
    // Adding one to the largest index wraps to 0, so the check has to compare the index itself
    // with the model count.
    EXPECT_TRUE(model_brushes(tables, ~std::uint64_t{0}, false).empty());
}

TEST(BspEntities, SpawnsAndJumpPadsComeFromTheEntityText) {
    IbspMap map = cubes_with_shaders({{0, 1}, {0, 0}}, {0, 1});
    // Model 1 has bounds of its own that differ from its brush's, which lets the test tell which
    // of the two the pad's centre is taken from.
    map.models = {{{}, {}, 0, 1}, {{0, 0, 0}, {10, 20, 30}, 1, 1}};
    map.entities =
        "{\"classname\" \"worldspawn\"}\n"
        "{\"classname\" \"info_player_deathmatch\" \"origin\" \"64 -32 24\" \"angle\" \"270\"}\n"
        "{\"classname\" \"trigger_push\" \"model\" \"*1\" \"target\" \"pad1\"}\n"
        "{\"classname\" \"target_position\" \"targetname\" \"pad1\" \"origin\" \"0 0 512\"}\n";
    const World world = load(map);
    ASSERT_EQ(world.spawns.size(), 1u);
    // The spawn is raised by 9 units, from z 24 to 33; x and y stay as written.
    EXPECT_EQ(world.spawns[0].origin, (Vec3{64, -32, 33}));
    EXPECT_EQ(world.spawns[0].yaw, 270.0f);
    ASSERT_EQ(world.jump_pads.size(), 1u);
    const JumpPad& pad = world.jump_pads[0];
    // The pad's brush is not solid: it is no world brush but the pad has it.
    ASSERT_EQ(world.brushes.size(), 1u);
    ASSERT_EQ(pad.brushes.size(), 1u);
    EXPECT_EQ(pad.brushes[0].mins, (Vec3{24, -8, -8}));
    // Halfway between the model's bounds (0, 0, 0) and (10, 20, 30). The brush itself is centred
    // at x = 32.
    EXPECT_EQ(pad.centre, (Vec3{5, 10, 15}));
    EXPECT_EQ(pad.target, (Vec3{0, 0, 512}));
}

TEST(BspEntities, InvalidUtf8InTheEntityTextIsReplacedNotFatal) {
    IbspMap map;
    // The zero byte is appended as a separate string because building a std::string from a literal
    // stops at the first zero. The bad bytes sit in the last value of the entity, and the spawn
    // must still come out whole, with z 3 + 9 = 12.
    map.entities = std::string("{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3\" \"note\" \"\xff\xfe\"}") +
                   std::string(1, '\0');
    const World world = load(map);
    ASSERT_EQ(world.spawns.size(), 1u);
    EXPECT_EQ(world.spawns[0].origin, (Vec3{1, 2, 12}));
}

}  // namespace
}  // namespace varlo
