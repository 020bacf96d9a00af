// Hit feedback: damage numbers adding up per target or popping out in
// golden-angle turns, their anchors, expiry, projection and fade, and the
// crosshair's hit styles.

#include "varlo/hud/damage_numbers.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace varlo {
namespace {

using namespace std::chrono_literals;

// Feeds hits to a list of damage numbers with hand-picked instants, then checks what is stored,
// where each number is placed and what reaches the screen. A number goes through three calls:
// add_damage_number stores or merges it, place_damage_numbers gives it a position and drops it
// when old, and shown_damage_numbers projects the placed ones. No real clock is read, so every age
// is the difference between the instants passed in. The crosshair's hit style is checked apart
// from the list.
const Instant t0 = Instant{} + 1000s;

TEST(DamageNumbers, ModeTwoAddsUpPerTargetWithinASecond) {
    DamageNumbers list;
    add_damage_number(list, 2, 6, 3, t0);
    add_damage_number(list, 2, 6, 3, t0 + 900ms);
    ASSERT_EQ(list.numbers.size(), 1u) << "0.9 s apart: one number";
    EXPECT_EQ(list.numbers[0].damage, 12);
    EXPECT_EQ(list.numbers[0].updated, t0 + 900ms);
    EXPECT_EQ(list.numbers[0].created, t0);
    // The merge window runs from the last update, not from creation: 2000 ms - 900 ms = 1100 ms,
    // which is over a second.
    add_damage_number(list, 2, 6, 3, t0 + 2000ms);
    ASSERT_EQ(list.numbers.size(), 2u) << "1.1 s after the last: a new one";
    add_damage_number(list, 2, 6, 4, t0 + 2100ms);
    ASSERT_EQ(list.numbers.size(), 3u) << "another target: its own";
    EXPECT_EQ(list.numbers[2].target, 4);
    EXPECT_FALSE(list.numbers[2].pops);
    EXPECT_EQ(list.numbers[2].velocity, Vec3{});
    EXPECT_EQ(list.pop_count, 0u);
}

TEST(DamageNumbers, PoppingNumbersLeaveInGoldenAngleTurnsAlsoForZeroAndNegative) {
    DamageNumbers list;
    add_damage_number(list, 1, 0, 3, t0);
    add_damage_number(list, 7, -40, 3, t0);
    ASSERT_EQ(list.numbers.size(), 2u);
    EXPECT_EQ(list.pop_count, 2u);
    const auto angle = [](const DamageNumber& n) { return std::atan2(n.velocity.y, n.velocity.x); };
    double turn = angle(list.numbers[1]) - angle(list.numbers[0]);
    // atan2 answers within -pi to pi, so the second pop at 275 degrees reads as -85. -85 - 137.5 =
    // -222.5, and one full turn added gives 137.5.
    if (turn < 0) turn += 2 * 3.14159265358979;
    EXPECT_NEAR(turn * 180 / 3.14159265358979, 137.5, 0.01);
    // The first pop already leaves at one whole turn step, 2.399963 radians, not at angle 0. The
    // sideways speed is 12 and the upward speed 48.
    EXPECT_NEAR(list.numbers[0].velocity.x, 12 * std::cos(2.399963), 1e-4);
    EXPECT_EQ(list.numbers[0].velocity.z, 48);
    EXPECT_EQ(list.numbers[1].damage, -40);
    EXPECT_TRUE(list.numbers[1].pops);
}

EntityState record(std::uint8_t slot, Vec3 origin) {
    EntityState e;
    e.slot = slot;
    e.origin = origin;
    return e;
}

// Looking down +x from the origin: (x, y, z) -> clip (-y, z, ., x).
const Matrix4 looking_along_x{0, 0, 0, 1, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};

TEST(DamageNumbers, AnchorsAtTheHitOrOverTheTargetAndNeverWithoutARecord) {
    DamageNumbers list;
    add_damage_number(list, 1, 10, 3, t0);
    add_damage_number(list, 1, 10, 5, t0);
    add_damage_number(list, 1, 10, 9, t0);  // no record: never shown
    const std::vector<EntityState> others{record(3, {100, 0, 0}), record(5, {200, 0, 0})};
    place_damage_numbers(list, others, LandedHit{3, {90, 1, 2}}, 1, t0);
    EXPECT_EQ(list.numbers[0].position, (Vec3{90, 1, 2}));
    // Target 5 was not the one hit, so its number stands 46 above the record's origin: 0 + 46.
    EXPECT_EQ(list.numbers[1].position, (Vec3{200, 0, 46}));
    EXPECT_FALSE(list.numbers[2].placed);
    const std::vector<ShownDamageNumber> shown = shown_damage_numbers(list, 1, looking_along_x, 100, 100, t0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "10");
    EXPECT_EQ(shown[0].opacity, 1.0f);
    // Worked through the matrix: position (90, 1, 2) gives clip x = -1 and w = 90, so the screen x
    // is (-1/90 * 0.5 + 0.5) * 100, about 49.44.
    EXPECT_FLOAT_EQ(shown[0].x, (-1.0f / 90 * 0.5f + 0.5f) * 100);

    // In mode 3 a popping number goes over its target, not to the hit.
    DamageNumbers other;
    add_damage_number(other, 3, 10, 3, t0);
    place_damage_numbers(other, others, LandedHit{3, {90, 1, 2}}, 3, t0);
    EXPECT_EQ(other.numbers[0].position, (Vec3{100, 0, 46}));
}

TEST(DamageNumbers, NumbersFadeOverTheLastTenthsAndLeaveAfterASecond) {
    DamageNumbers list;
    add_damage_number(list, 2, -5, 3, t0);
    const std::vector<EntityState> others{record(3, {100, 0, 0})};
    place_damage_numbers(list, others, std::nullopt, 2, t0);
    std::vector<ShownDamageNumber> shown = shown_damage_numbers(list, 2, looking_along_x, 100, 100, t0 + 800ms);
    ASSERT_EQ(shown.size(), 1u);
    // At 800 ms the number has 200 ms left and is half faded.
    EXPECT_NEAR(shown[0].opacity, 0.5f, 1e-5f);
    EXPECT_EQ(shown[0].text, "-5");
    EXPECT_TRUE(shown_damage_numbers(list, 0, looking_along_x, 100, 100, t0).empty()) << "mode 0 shows none";
    // Mode 0 leaves even a number that is a full second old, so the two calls below still have one
    // to judge.
    place_damage_numbers(list, others, std::nullopt, 0, t0 + 1s);
    EXPECT_EQ(list.numbers.size(), 1u) << "mode 0 removes nothing";
    // The removal limit is exact: an age of 999 ms stays, 1000 ms goes.
    place_damage_numbers(list, others, std::nullopt, 2, t0 + 999ms);
    EXPECT_EQ(list.numbers.size(), 1u);
    place_damage_numbers(list, others, std::nullopt, 2, t0 + 1s);
    EXPECT_TRUE(list.numbers.empty());
}

TEST(DamageNumbers, ANumberBehindTheCameraIsNotShown) {
    // With this matrix w equals x, so a point at x = -10 has a negative w and gets no screen
    // position.
    EXPECT_FALSE(project_to_screen(looking_along_x, {-10, 0, 0}, 100, 100).has_value());
    const auto centre = project_to_screen(looking_along_x, {10, 0, 0}, 640, 480);
    ASSERT_TRUE(centre.has_value());
    EXPECT_FLOAT_EQ((*centre)[0], 320);
    EXPECT_FLOAT_EQ((*centre)[1], 240);
}

TEST(CrosshairHit, StylesTintAndPulseWhileTheHitIsFresh) {
    struct Case {
        std::int32_t style;
        float time_ms;
        std::chrono::milliseconds since;
        std::array<float, 3> tint;
        float size;
    };
    const std::array<float, 3> white{1, 1, 1};
    // Freshness falls from 1 to 0 over the hit time, and tint and size move back to white and 1
    // with it. Style 4 at 100 of 200 ms has freshness 0.5: green 1 - 0.5 * 0.5 = 0.75, size 1 +
    // 0.5 * 0.5 = 1.25. Styles 3 to 5 grow by up to 0.5, 6 and 7 by 0.25. The 5000 ms rows show
    // the time capped at 1000 ms: at 999 ms only 0.001 is left. Unknown styles and a time of 0
    // change nothing.
    const Case cases[] = {
        {4, 200, 0ms, {1, 0.5f, 0}, 1.5f},         {4, 200, 100ms, {1, 0.75f, 0.5f}, 1.25f},
        {1, 200, 0ms, {1, 0.5f, 0}, 1.0f},         {7, 200, 100ms, {1, 0.75f, 0.5f}, 1.125f},
        {2, 200, 0ms, {0, 1, 0}, 1.0f},            {5, 200, 100ms, {0.5f, 1, 0.5f}, 1.25f},
        {3, 200, 0ms, white, 1.5f},                {6, 200, 0ms, white, 1.25f},
        {4, 0, 0ms, white, 1.0f},                  {4, 5000, 999ms, {1, 1 - 0.5f * 0.001f, 0.999f}, 1.0005f},
        {4, 5000, 1000ms, white, 1.0f},            {9, 200, 0ms, white, 1.0f},
        {-1, 200, 0ms, white, 1.0f},               {4, 200, 200ms, white, 1.0f},
    };
    for (const Case& c : cases) {
        const CrosshairHit hit = crosshair_hit_style(c.style, "00ff00", c.time_ms, t0, 50, t0 + c.since);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(hit.tint[i], c.tint[i], 1e-4f) << c.style << " " << i;
        EXPECT_NEAR(hit.size, c.size, 1e-4f) << c.style << " " << c.since.count();
    }
    EXPECT_EQ(crosshair_hit_style(4, "", 200, std::nullopt, 50, t0), CrosshairHit{}) << "no hit yet";
    const CrosshairHit red = crosshair_hit_style(2, "nonsense", 200, t0, 50, t0);
    EXPECT_EQ(red.tint, (std::array<float, 3>{1, 0, 0})) << "no colour counts as red";
    // Style 1 takes its tint from the damage: 50 left green at 0.5 above, and 150 must stop at 0
    // and not go negative.
    const CrosshairHit big = crosshair_hit_style(1, "", 200, t0, 150, t0);
    EXPECT_EQ(big.tint, (std::array<float, 3>{1, 0, 0})) << "100 or more is red";
}

}  // namespace
}  // namespace varlo
