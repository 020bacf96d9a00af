#include <cstdint>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "world/square.hpp"
#include "world/world.hpp"

namespace varlo {
namespace {

const Vec3 point{0, 0, 0};
const Vec3 player_mins{-15, -15, -24};
const Vec3 player_maxs{15, 15, 32};

World build(std::vector<Brush> brushes) {
    auto world = World::build("test", std::move(brushes), {}, {}, {}, {});
    EXPECT_TRUE(world);
    return std::move(*world);
}

// A floor slab whose top (+z) side carries the given flags.
Brush floor_with_flags(Vec3 mins, Vec3 maxs, std::uint32_t flags) {
    Brush brush = Brush::from_box(mins, maxs);
    brush.side_flags = {0, 0, 0, 0, flags, 0};
    return brush;
}

void expect_clear(const TraceResult& result, const Vec3& end) {
    EXPECT_FALSE(result.start_solid);
    EXPECT_EQ(result.fraction, 1.0f);
    EXPECT_EQ(result.end, end);
    EXPECT_EQ(result.normal, Vec3{});
    EXPECT_EQ(result.surface_flags, 0u);
}

void expect_start_solid(const TraceResult& result, const Vec3& start) {
    EXPECT_TRUE(result.start_solid);
    EXPECT_EQ(result.fraction, 0.0f);
    EXPECT_EQ(result.end, start);
    EXPECT_EQ(result.normal, Vec3{});
    EXPECT_EQ(result.surface_flags, 0u);
}

class SquareTrace : public testing::Test {
protected:
    const World world = square_world();
};

TEST_F(SquareTrace, APointFallingHitsTheFloorAnEighthAbove) {
    const TraceResult result = world.trace({0, 0, 100}, {0, 0, -100}, point, point);
    EXPECT_FALSE(result.start_solid);
    EXPECT_EQ(result.fraction, 99.875f / 200.0f);
    EXPECT_EQ(result.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(result.surface_flags, 0u);
    EXPECT_EQ(result.end.x, 0.0f);
    EXPECT_EQ(result.end.y, 0.0f);
    EXPECT_EQ(result.end.z, 0.125f);
}

TEST_F(SquareTrace, ARunTowardsTheWallStopsAnEighthShort) {
    const TraceResult result = world.trace({0, 0, 25}, {2000, 0, 25}, player_mins, player_maxs);
    EXPECT_FALSE(result.start_solid);
    EXPECT_EQ(result.fraction, (1009.0f - 0.125f) / 2000.0f);
    EXPECT_EQ(result.normal, (Vec3{-1, 0, 0}));
    EXPECT_NEAR(result.end.x, 1024.0f - 15.0f - 0.125f, 1e-3f);
    EXPECT_EQ(result.end.y, 0.0f);
    EXPECT_EQ(result.end.z, 25.0f);
}

TEST_F(SquareTrace, GrazingAWallHalfAUnitAwayIsClear) {
    const Vec3 end{1008.5f, 500, 25};
    expect_clear(world.trace({1008.5f, -500, 25}, end, player_mins, player_maxs), end);
}

TEST_F(SquareTrace, TouchingAWallIsStartSolid) {
    const Vec3 start{1009, 0, 25};
    expect_start_solid(world.trace(start, {1009, 100, 25}, player_mins, player_maxs), start);
}

TEST_F(SquareTrace, ABoxRestingOnTheFloorIsStartSolid) {
    const Vec3 start{100, 100, 24};
    expect_start_solid(world.trace(start, start, player_mins, player_maxs), start);
}

TEST_F(SquareTrace, ABoxAnEighthAboveTheFloorIsClear) {
    const Vec3 start{100, 100, 24.125f};
    expect_clear(world.trace(start, start, player_mins, player_maxs), start);
}

TEST_F(SquareTrace, StartingInsideABrushIsStartSolid) {
    const Vec3 start{0, 0, -30};
    expect_start_solid(world.trace(start, {0, 0, 100}, point, point), start);
    const Vec3 in_wall{0, 1050, 200};
    expect_start_solid(world.trace(in_wall, {0, 0, 200}, player_mins, player_maxs), in_wall);
}

TEST_F(SquareTrace, APositionTestInTheOpenIsClear) {
    const Vec3 start{-300, 200, 100};
    expect_clear(world.trace(start, start, player_mins, player_maxs), start);
}

TEST_F(SquareTrace, AClearSweepReachesTheRequestedEndExactly) {
    const Vec3 start{-1000.3f, 0.7f, 400.1f};
    const Vec3 end{999.9f, -1.3f, 30.3f};
    expect_clear(world.trace(start, end, point, point), end);
}

TEST(WorldTrace, OfAnEmptyWorldIsAlwaysClear) {
    const World world = build({});
    // start + 1 x (end - start) would round to 0 here.
    const Vec3 start{1e8f, 0, 0};
    const Vec3 end{1, 0, 0};
    expect_clear(world.trace(start, end, player_mins, player_maxs), end);
    expect_clear(world.trace(end, end, point, point), end);
}

TEST(WorldTrace, BrushesWithoutFacesAreNeverHit) {
    const World world = build({Brush::from_planes({}), Brush::from_planes({{{1, 0, 0}, -1}, {{-1, 0, 0}, -1}})});
    expect_clear(world.trace({0, 0, 0}, {0, 0, 0}, point, point), {0, 0, 0});
    expect_clear(world.trace({-100, 0, 0}, {100, 0, 0}, player_mins, player_maxs), {100, 0, 0});
}

TEST(WorldTrace, AFacelessBrushBesideARealOneIsNeverHit) {
    World world = build({Brush::from_box({0, 0, 0}, {64, 64, 64}), Brush::from_planes({})});
    expect_clear(world.trace({-50, -50, -50}, {-50, -50, -50}, point, point), {-50, -50, -50});
}

// A brush reaching past the grid's limit is filed as far as the grid goes and
// is hit there and beyond it.
TEST(WorldTrace, ABrushReachingFarOutIsFiledToTheGridsEdge) {
    std::vector<Brush> brushes;
    brushes.push_back(Brush::from_box({0, 0, 0}, {100000, 10, 10}));
    const auto world = World::build("far", std::move(brushes), {}, {}, {}, {});
    ASSERT_TRUE(world);
    EXPECT_EQ(world->grid.cols, 513);
    for (const float x : {5.0f, 65000.0f, 99000.0f}) {
        const TraceResult hit = world->trace({x, 5, 100}, {x, 5, -100}, point, point);
        EXPECT_EQ(hit.fraction, 89.875f / 200.0f) << x;
        EXPECT_EQ(hit.normal, (Vec3{0, 0, 1})) << x;
    }
}

TEST(WorldTrace, IsRefusedPastItsGridEntries) {
    const auto brushes = [] {
        std::vector<Brush> list;
        list.push_back(Brush::from_box({0, 0, 0}, {1000, 1000, 10}));  // 8 x 8 cells
        list.push_back(Brush::from_box({0, 0, 20}, {100, 100, 30}));   // 1 cell
        return list;
    };
    EXPECT_TRUE(World::build("fits", brushes(), {}, {}, {}, {}, 65));
    const auto refused = World::build("over", brushes(), {}, {}, {}, {}, 64);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<MapError::TooLarge>(refused.error().reason));
}

// Two floors hit at the same fraction: the one met first in grid order (rows,
// then columns, then indexes, all ascending) gives the normal and flags.
struct TieCase {
    const char* name;
    Vec3 mins0, maxs0;
    Vec3 mins1, maxs1;
    Vec3 centre;
    Vec3 half_size;
    std::uint32_t winner_flags;
};

void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }

class WorldTraceTie : public testing::TestWithParam<TieCase> {};

TEST_P(WorldTraceTie, KeepsTheFirstInGridOrder) {
    const TieCase& c = GetParam();
    const World world = build({floor_with_flags(c.mins0, c.maxs0, 100), floor_with_flags(c.mins1, c.maxs1, 101)});
    const Vec3 box_mins{-c.half_size.x, -c.half_size.y, 0};
    const Vec3 box_maxs{c.half_size.x, c.half_size.y, 0};
    const TraceResult result =
        world.trace(c.centre + Vec3{0, 0, 100}, c.centre + Vec3{0, 0, -100}, box_mins, box_maxs);
    EXPECT_EQ(result.fraction, 99.875f / 200.0f);
    EXPECT_EQ(result.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(result.surface_flags, c.winner_flags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorldTraceTie,
    testing::Values(
        TieCase{"same_cell_lower_index", {0, 0, -10}, {50, 100, 0}, {60, 0, -10}, {110, 100, 0}, {55, 50, 0},
                {40, 10, 0}, 100},
        TieCase{"lower_column_before_lower_index", {128, 0, -10}, {250, 100, 0}, {0, 0, -10}, {100, 100, 0},
                {125, 50, 0}, {50, 10, 0}, 101},
        TieCase{"lower_row_before_lower_column", {0, 128, -10}, {100, 250, 0}, {128, 0, -10}, {250, 100, 0},
                {125, 125, 0}, {60, 60, 0}, 101}),
    [](const testing::TestParamInfo<TieCase>& item) { return std::string(item.param.name); });

// The grid only narrows the brushes to test: every sweep gives what testing
// all brushes directly gives.
TEST(WorldTrace, MatchesTestingEveryBrush) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-1500, 1500);
    std::uniform_real_distribution<float> size(4, 400);
    std::uniform_real_distribution<float> height(-200, 200);
    std::vector<Brush> brushes;
    for (std::uint32_t i = 0; i < 300; ++i) {
        const Vec3 mins{coordinate(random), coordinate(random), height(random)};
        Brush brush = Brush::from_box(mins, mins + Vec3{size(random), size(random), size(random)});
        brush.side_flags = {i, i + 1000, i + 2000, i + 3000, i + 4000, i + 5000};
        brushes.push_back(std::move(brush));
    }
    const World world = build(brushes);

    std::uniform_real_distribution<float> extent(0, 30);
    int hits = 0;
    int solids = 0;
    for (int n = 0; n < 3000; ++n) {
        const Vec3 start{coordinate(random), coordinate(random), height(random)};
        const float reach = n % 2 == 0 ? 60.0f : 1500.0f;
        std::uniform_real_distribution<float> offset(-reach, reach);
        const Vec3 end = start + Vec3{offset(random), offset(random), offset(random)};
        const float e = extent(random);
        const Vec3 mins{-e, -e, -e};
        const Vec3 maxs{e, e, e};

        float best = 1;
        bool solid = false;
        int best_count = 0;
        Vec3 best_normal;
        std::uint32_t best_flags = 0;
        for (const Brush& brush : brushes) {
            const BrushTrace t = trace_brush(brush, start, end, mins, maxs);
            if (t.kind == BrushTrace::Kind::StartSolid) solid = true;
            if (t.kind != BrushTrace::Kind::Hit) continue;
            if (t.fraction < best) {
                best = t.fraction;
                best_count = 1;
                best_normal = t.normal;
                best_flags = t.surface_flags;
            } else if (t.fraction == best) {
                ++best_count;
            }
        }
        const TraceResult result = world.trace(start, end, mins, maxs);
        ASSERT_EQ(result.start_solid, solid) << n;
        if (solid) {
            ++solids;
            continue;
        }
        ASSERT_EQ(result.fraction, best) << n;
        if (best_count == 1) {
            ++hits;
            EXPECT_EQ(result.normal, best_normal) << n;
            EXPECT_EQ(result.surface_flags, best_flags) << n;
        }
    }
    // The sweeps must actually exercise hits and start-solid results.
    EXPECT_GT(hits, 300);
    EXPECT_GT(solids, 100);
}

}  // namespace
}  // namespace varlo
