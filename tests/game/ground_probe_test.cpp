// The remembered ground probe must give what the trace gives: again at the
// same place, for each crouch, for -0 and 0 apart, and for a new world made
// where an old one lay (same place, another floor).
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/ground_probe.hpp"
#include "game/move_records.hpp"
#include "tests/game/move_test_worlds.hpp"

namespace varlo {
namespace {

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

void expect_traced(const World& world, const Vec3& origin, bool crouched) {
    const TraceResult want = world.trace(origin, origin - Vec3{0, 0, 0.25f}, player_mins, player_maxs(crouched));
    for (int again = 0; again < 2; ++again) {
        const TraceResult got = ground_probe(world, origin, crouched);
        EXPECT_TRUE(same_bits(got.fraction, want.fraction) && same_bits(got.end.x, want.end.x) &&
                    same_bits(got.end.y, want.end.y) && same_bits(got.end.z, want.end.z) &&
                    got.normal == want.normal && got.surface_flags == want.surface_flags &&
                    got.start_solid == want.start_solid)
            << origin.x << " " << origin.y << " " << origin.z << (crouched ? " crouched" : "");
    }
}

TEST(GroundProbe, GivesWhatTheTraceGives) {
    const World world = move_test::world_of({move_test::floor_brush()});
    // Just above the floor (a hit), in it, high above it (a miss), and on
    // -0 and 0, which a sweep can tell apart in the end it reports.
    for (const Vec3 origin : {Vec3{0, 0, 24.1f}, Vec3{5, 5, 10}, Vec3{0, 0, 200}, Vec3{-0.0f, 0, 24.2f},
                              Vec3{0, -0.0f, 24.2f}, Vec3{0, 0, 24.2f}}) {
        expect_traced(world, origin, false);
        expect_traced(world, origin, true);
    }
}

TEST(GroundProbe, TellsANewWorldFromAnOldOneInTheSamePlace) {
    const Vec3 origin{0, 0, 24.1f};
    std::optional<World> world = move_test::world_of({move_test::floor_brush()});
    ASSERT_LT(ground_probe(*world, origin, false).fraction, 1.0f);
    // The same storage, now a world whose floor lies far below.
    world = move_test::world_of({Brush::from_box({-64, -64, -512}, {64, 64, -448})});
    EXPECT_EQ(ground_probe(*world, origin, false).fraction, 1.0f);
    expect_traced(*world, origin, false);
}

TEST(GroundProbe, AWorldNotBuiltIsTracedEveryTime) {
    World world = move_test::world_of({move_test::floor_brush()});
    World unbuilt;
    unbuilt.brushes = world.brushes;
    unbuilt.grid = world.grid;
    unbuilt.box_tree = world.box_tree;
    const Vec3 origin{0, 0, 24.1f};
    ASSERT_LT(ground_probe(unbuilt, origin, false).fraction, 1.0f);
    unbuilt.grid = {};
    EXPECT_EQ(ground_probe(unbuilt, origin, false).fraction, 1.0f);
}

}  // namespace
}  // namespace varlo
