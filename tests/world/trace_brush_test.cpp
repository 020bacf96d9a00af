#include "world/trace.hpp"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

using Kind = BrushTrace::Kind;

// A floor slab with its top at z = 0, and the player's standing box.
const Vec3 slab_mins{-64, -64, -64};
const Vec3 slab_maxs{64, 64, 0};
const Vec3 point{0, 0, 0};
const Vec3 player_mins{-15, -15, -24};
const Vec3 player_maxs{15, 15, 32};

struct TraceBrushCase {
    const char* name;
    Vec3 start;
    Vec3 end;
    Vec3 mins;
    Vec3 maxs;
    std::vector<std::uint32_t> side_flags;
    Kind kind;
    float fraction = 0;
    Vec3 normal{};
    std::uint32_t flags = 0;
};

void PrintTo(const TraceBrushCase& c, std::ostream* os) { *os << c.name; }

class TraceBrushSlab : public testing::TestWithParam<TraceBrushCase> {};

TEST_P(TraceBrushSlab, GivesTheExpectedResult) {
    const TraceBrushCase& c = GetParam();
    Brush slab = Brush::from_box(slab_mins, slab_maxs);
    slab.side_flags = c.side_flags;
    const BrushTrace result = trace_brush(slab, c.start, c.end, c.mins, c.maxs);
    ASSERT_EQ(result.kind, c.kind);
    if (c.kind != Kind::Hit) return;
    EXPECT_EQ(result.fraction, c.fraction);
    EXPECT_EQ(result.normal, c.normal);
    EXPECT_EQ(result.surface_flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceBrushSlab,
    testing::Values(
        // Position tests: start = end.
        TraceBrushCase{"point_above_is_clear", {0, 0, 10}, {0, 0, 10}, point, point, {}, Kind::Miss},
        TraceBrushCase{"point_inside_is_solid", {0, 0, -10}, {0, 0, -10}, point, point, {}, Kind::StartSolid},
        TraceBrushCase{"point_on_the_surface_is_solid", {0, 0, 0}, {0, 0, 0}, point, point, {}, Kind::StartSolid},
        TraceBrushCase{"box_resting_on_the_floor_is_solid", {0, 0, 24}, {0, 0, 24}, player_mins, player_maxs, {},
                       Kind::StartSolid},
        TraceBrushCase{"box_an_eighth_above_is_clear", {0, 0, 24.125f}, {0, 0, 24.125f}, player_mins, player_maxs,
                       {}, Kind::Miss},
        TraceBrushCase{"box_touching_a_side_is_solid", {79, 0, -10}, {79, 0, -10}, player_mins, player_maxs, {},
                       Kind::StartSolid},
        // Sweeps.
        TraceBrushCase{"point_falls_onto_the_floor", {0, 0, 100}, {0, 0, -100}, point, point, {}, Kind::Hit,
                       99.875f / 200.0f, {0, 0, 1}, 0},
        TraceBrushCase{"box_falls_onto_the_floor", {0, 0, 124}, {0, 0, -76}, player_mins, player_maxs, {},
                       Kind::Hit, 99.875f / 200.0f, {0, 0, 1}, 0},
        TraceBrushCase{"box_an_eighth_above_moving_down_stops_at_once", {0, 0, 24.125f}, {0, 0, 20}, player_mins,
                       player_maxs, {}, Kind::Hit, 0, {0, 0, 1}, 0},
        TraceBrushCase{"box_moves_into_a_side", {-200, 0, -10}, {0, 0, -10}, player_mins, player_maxs, {},
                       Kind::Hit, (121.0f - 0.125f) / 200.0f, {-1, 0, 0}, 0},
        TraceBrushCase{"box_grazes_half_a_unit_above", {-100, 0, 24.5f}, {100, 0, 24.5f}, player_mins, player_maxs,
                       {}, Kind::Miss},
        TraceBrushCase{"point_moving_away_is_clear", {0, 0, 10}, {0, 0, 50}, point, point, {}, Kind::Miss},
        TraceBrushCase{"point_leaving_from_inside_is_solid", {0, 0, -10}, {0, 0, 50}, point, point, {},
                       Kind::StartSolid},
        TraceBrushCase{"point_passing_beside_is_clear", {100, -200, -10}, {100, 200, -10}, point, point, {},
                       Kind::Miss},
        TraceBrushCase{"diagonal_missing_the_corner_is_clear", {100, 0, 10}, {60, 0, 50}, point, point, {},
                       Kind::Miss},
        TraceBrushCase{"stopping_short_is_clear", {0, 0, 100}, {0, 0, 0.5f}, point, point, {}, Kind::Miss},
        TraceBrushCase{"stopping_within_an_eighth_is_a_hit", {0, 0, 100}, {0, 0, 0.1f}, point, point, {}, Kind::Hit,
                       (100.0f - 0.125f) / (100.0f - 0.1f), {0, 0, 1}, 0},
        // Entering closer than an eighth: the fraction is raised to 0.
        TraceBrushCase{"closer_than_an_eighth_moving_in_stops_at_once", {0, 0, 0.05f}, {0, 0, -1}, point, point, {},
                       Kind::Hit, 0, {0, 0, 1}, 0},
        // Past the top corner: the side is left an eighth early, so a ray
        // that would clip the corner only after that misses it.
        TraceBrushCase{"leaving_an_eighth_early_misses_the_corner", {60, 0, 0.72f}, {68, 0, -0.5f}, point, point, {},
                       Kind::Miss},
        TraceBrushCase{"entering_before_leaving_clips_the_corner", {60, 0, 0.7f}, {68, 0, -0.5f}, point, point, {},
                       Kind::Hit, (0.7f - 0.125f) / (0.7f + 0.5f), {0, 0, 1}, 0},
        // Side flags by plane index; a short list gives 0 for the rest.
        TraceBrushCase{"flags_of_the_plane_hit", {0, 0, 100}, {0, 0, -100}, point, point, {1, 2, 3, 4, 0x2000, 6},
                       Kind::Hit, 99.875f / 200.0f, {0, 0, 1}, 0x2000},
        TraceBrushCase{"short_flag_list", {0, 0, 100}, {0, 0, -100}, point, point, {1, 2}, Kind::Hit,
                       99.875f / 200.0f, {0, 0, 1}, 0}),
    [](const testing::TestParamInfo<TraceBrushCase>& item) { return std::string(item.param.name); });

TEST(TraceBrush, ABrushWithoutPlanesIsStartSolid) {
    const Brush empty = Brush::from_planes({});
    EXPECT_EQ(trace_brush(empty, {0, 0, 0}, {10, 0, 0}, point, point).kind, Kind::StartSolid);
}

TEST(TraceBrush, TheLatestEnteringPlaneGivesTheNormal) {
    // Coming in over the top edge at a slant: the side plane is crossed first,
    // the top plane last, so the top is what was hit.
    const Brush slab = Brush::from_box(slab_mins, slab_maxs);
    const BrushTrace result = trace_brush(slab, {-80, 0, 20}, {0, 0, -20}, point, point);
    ASSERT_EQ(result.kind, Kind::Hit);
    EXPECT_EQ(result.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(result.fraction, (20.0f - 0.125f) / 40.0f);
}

}  // namespace
}  // namespace varlo
