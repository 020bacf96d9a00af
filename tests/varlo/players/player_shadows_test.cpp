// Player shadows on worlds built in code: strength by height, the size and
// alpha cvars, which faces take a shadow, one copy per brush however many
// grid cells it spans, and the square turning with the caster's yaw.

#include "varlo/players/player_shadows.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "world/brush.hpp"

namespace varlo {
namespace {

World world_of(std::vector<Brush> brushes) { return *World::build("shadows", std::move(brushes), {}, {}, {}, {}); }

Brush floor_brush() { return Brush::from_box({-1000, -1000, -16}, {1000, 1000, 0}); }

std::vector<DecalVertex> shadows_of(const World& world, ShadowCaster caster, ShadowLook look = {}) {
    std::vector<DecalVertex> out;
    const ShadowCaster casters[] = {caster};
    append_player_shadows(world, casters, look, out);
    return out;
}

TEST(PlayerShadows, StandingOnTheFloorGivesOneSquareAt0Point8125) {
    const World world = world_of({floor_brush()});
    const std::vector<DecalVertex> v = shadows_of(world, {{0, 0, 24}, 0});
    ASSERT_EQ(v.size(), 6u) << "one quad of the floor's top face";
    for (const DecalVertex& d : v) {
        // The sweep stops a hair above the floor.
        EXPECT_NEAR(d.alpha, 0.8125f, 0.002f);
        EXPECT_NEAR(d.position[2], 0.25f, 1e-4f);
        EXPECT_NEAR(std::abs(d.position[0]), 24, 1e-3f);
        EXPECT_NEAR(std::abs(d.position[1]), 24, 1e-3f);
        EXPECT_NEAR(d.uv[0], d.position[0] > 0 ? 1 : 0, 1e-4f);
        EXPECT_NEAR(d.uv[1], d.position[1] > 0 ? 0 : 1, 1e-4f);
    }
}

TEST(PlayerShadows, HeightScaleAndAlphaDecideWhetherAndHowDark) {
    const World world = world_of({floor_brush()});
    struct Case {
        const char* name;
        float z;
        ShadowLook look;
        std::size_t vertices;
        float alpha;
    };
    // Exactly 128 above, the sweep's end touches the floor and the trace's
    // clip margin still reports a hit (alpha about 0.001), so just beyond.
    for (const Case& c : {Case{"128.2 above", 128.2f, {1, 1}, 0, 0}, Case{"127 above", 127, {1, 1}, 6, 0.0088f}, Case{"200 above", 200, {1, 1}, 0, 0},
                          Case{"scale 0", 24, {1, 0}, 0, 0}, Case{"scale -1", 24, {1, -1}, 0, 0},
                          Case{"alpha 0", 24, {0, 1}, 0, 0}, Case{"alpha 2 counts as 1", 24, {2, 1}, 6, 0.8125f},
                          Case{"alpha 0.5", 24, {0.5f, 1}, 6, 0.40625f}, Case{"64 above", 64, {1, 1}, 6, 0.5f}}) {
        const std::vector<DecalVertex> v = shadows_of(world, {{0, 0, c.z}, 0}, c.look);
        ASSERT_EQ(v.size(), c.vertices) << c.name;
        if (!v.empty()) {
            EXPECT_NEAR(v[0].alpha, c.alpha, 0.002f) << c.name;
        }
    }
    const std::vector<DecalVertex> twice = shadows_of(world, {{0, 0, 24}, 0}, {1, 2});
    ASSERT_EQ(twice.size(), 6u);
    EXPECT_NEAR(std::abs(twice[0].position[0]), 48, 1e-3f) << "scale 2 is 96 wide";
}

TEST(PlayerShadows, InsideABrushThereIsNone) {
    const World world = world_of({Brush::from_box({-100, -100, -100}, {100, 100, 100})});
    EXPECT_TRUE(shadows_of(world, {{0, 0, 24}, 0}).empty());
}

TEST(PlayerShadows, ARampTakesItAndAWallDoesNot) {
    const float s = std::sqrt(0.5f);
    // z <= x - 10, z >= -16, x <= 200, |y| <= 200: a 45-degree ramp rising from x = 10.
    const Brush ramp = Brush::from_planes({{{-s, 0, s}, -10 * s},
                                           {{0, 0, -1}, 16},
                                           {{1, 0, 0}, 200},
                                           {{0, 1, 0}, 200},
                                           {{0, -1, 0}, 200}});
    const World ramped = world_of({floor_brush(), ramp});
    bool on_ramp = false;
    for (const DecalVertex& d : shadows_of(ramped, {{0, 0, 24}, 0})) {
        on_ramp = on_ramp || (d.position[0] > 10.5f && d.position[2] > 0.5f);
    }
    EXPECT_TRUE(on_ramp);

    const World walled = world_of({floor_brush(), Brush::from_box({10, -200, 0}, {40, 200, 200})});
    for (const DecalVertex& d : shadows_of(walled, {{0, 0, 24}, 0})) {
        EXPECT_LT(d.position[0], 10.01f) << "the wall's side faces sideways, its top is far above";
    }
}

TEST(PlayerShadows, ABrushOverSeveralGridCellsIsCutOnce) {
    const World world = world_of({floor_brush()});
    // The 70-unit query square around a grid line reaches into four cells.
    for (const Vec3 at : {Vec3{0, 0, 24}, Vec3{128, 128, 24}, Vec3{-128, 256, 24}, Vec3{64, 64, 24}}) {
        EXPECT_EQ(shadows_of(world, {at, 0}).size(), 6u) << at.x << " " << at.y;
    }
}

TEST(PlayerShadows, TheSquareTurnsWithTheYaw) {
    const World world = world_of({floor_brush()});
    const std::vector<DecalVertex> v = shadows_of(world, {{0, 0, 24}, 45});
    ASSERT_FALSE(v.empty());
    for (const DecalVertex& d : v) {
        // Forward along (1, 1): u grows with x + y; side is n x forward.
        const float along = (d.position[0] + d.position[1]) * std::sqrt(0.5f);
        EXPECT_NEAR(d.uv[0], 0.5f + along / 48, 1e-4f);
        EXPECT_NEAR(std::hypot(d.position[0], d.position[1]), 24 * std::sqrt(2.0f), 1e-2f);
    }
}

TEST(PlayerShadows, EveryCasterAddsItsOwn) {
    const World world = world_of({floor_brush()});
    const ShadowCaster casters[] = {{{0, 0, 24}, 0}, {{300, 0, 40}, 0}, {{600, 0, 500}, 0}};
    std::vector<DecalVertex> out;
    append_player_shadows(world, casters, {}, out);
    EXPECT_EQ(out.size(), 12u);
}

}  // namespace
}  // namespace varlo
