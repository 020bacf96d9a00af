/*
 * Tests how a shot is judged against where its shooter saw the other players. predicted_positions
 * leads players by their lag and record_antilag stores the result tick by tick. antilag_target_us
 * then picks a time within the cap from antilag_cap_us, and antilag_positions_at interpolates
 * between the ticks around it. antilag_hit_check adds walls, range, body cylinders and the fight
 * lock. The tests take the steps in that order, compare the hit check with a plain rebuild of it
 * on seeded random shots, and finish with rewinding as a whole.
 */
#include "server/sim/antilag.hpp"

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <ostream>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/aim.hpp"
#include "game/move_records.hpp"
#include "server/sim/fights.hpp"
#include "tests/support/game_fixture.hpp"

namespace varlo {

// Sits in varlo and not in the unnamed namespace below, because gtest finds PrintTo by
// argument-dependent lookup in the namespace of AntilagPosition.
void PrintTo(const AntilagPosition& p, std::ostream* out) {
    *out << "{slot " << p.slot << " at " << p.position.x << "," << p.position.y << "," << p.position.z
         << (p.crouched ? " crouched}" : "}");
}

namespace {

// The same instant as now, in microseconds. The two must change together: the game clock is set
// from one and the expected times are counted from the other.
constexpr std::uint64_t now_us = 10'000'000;
const GameTime now{.seconds = 10, .nanoseconds = 0};

struct AntilagGame : GameFixture {
    AntilagGame() { state.clock = now; }

    Player& put_at(std::uint64_t slot, const Vec3& origin) {
        Player& placed = put_player(slot);
        placed.move.origin = origin;
        return placed;
    }
};

// predicted_positions

TEST(PredictedPositions, LivingPlayersLeadByTheirLagAtMostFiftyMilliseconds) {
    AntilagGame game;
    Player& fast = game.put_at(0, {100, 0, 24});
    fast.move.velocity = {320, 0, 0};
    // 80 ms of lag is cut to 50 ms: 320 units per second for 0.05 s is 16, so x goes from 100 to
    // 116. The slower player's 10 ms is used in full, giving 3.2 along x and -1 along z.
    fast.lag_us = 80000;
    Player& slow = game.put_at(3, {0, 50, 0});
    slow.move.velocity = {320, 0, -100};
    slow.lag_us = 10000;
    slow.move.crouched = true;
    Player& dead = game.put_at(2, {7, 7, 7});
    // A death time makes the player dead, so slot 2 is left out and three positions remain.
    dead.death_time = now;
    game.put_at(4, {-30, 40, 5});  // no lag: where it stands

    const std::vector<AntilagPosition> positions = predicted_positions(game.state.players);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0].slot, 0u);
    EXPECT_FLOAT_EQ(positions[0].position.x, 116);
    EXPECT_FALSE(positions[0].crouched);
    EXPECT_EQ(positions[1].slot, 3u);
    EXPECT_FLOAT_EQ(positions[1].position.x, 3.2f);
    EXPECT_FLOAT_EQ(positions[1].position.z, -1);
    EXPECT_TRUE(positions[1].crouched);
    EXPECT_EQ(positions[2], (AntilagPosition{.slot = 4, .position = {-30, 40, 5}, .crouched = false}));
}

// record_antilag

TEST(RecordAntilag, KeepsTheLatestThousandTicksWithTheirGameTimes) {
    AntilagGame game;
    // The last 999 ns are dropped: 3 s and 4'000'999 ns are recorded as 3'004'000 µs.
    game.state.clock = {.seconds = 3, .nanoseconds = 4'000'999};
    game.put_at(1, {5, 6, 7});
    record_antilag(game.state);
    ASSERT_EQ(game.state.antilag_history.entries.size(), 1u);
    EXPECT_EQ(game.state.antilag_history.entries[0],
              (AntilagEntry{.time_us = 3'004'000, .positions = predicted_positions(game.state.players)}));

    // 1000 more ticks, 4 ms apart, make 1001, so the first one falls out and the front is tick 1
    // at 3'008'000 µs. Tick 1000 lies 4 s after the first, at 7'004'000 µs.
    for (std::uint64_t tick = 1; tick <= 1000; ++tick) {
        const std::uint64_t ns = 4'000'999 + tick * 4'000'000;
        // From tick 249 on the sum passes 1'000'000'000 ns, so whole seconds have to be carried
        // over.
        game.state.clock = {.seconds = 3 + ns / 1'000'000'000,
                            .nanoseconds = static_cast<std::uint32_t>(ns % 1'000'000'000)};
        record_antilag(game.state);
    }
    ASSERT_EQ(game.state.antilag_history.entries.size(), 1000u);
    EXPECT_EQ(game.state.antilag_history.entries.front().time_us, 3'008'000u);
    EXPECT_EQ(game.state.antilag_history.entries.back().time_us, 7'004'000u);
}

// The rewind cap

struct CapCase {
    const char* name;
    std::string_view netmode;
    std::string_view antilag_maxms;
    std::string_view maxunlag;
    std::uint64_t cap_us;
};

void PrintTo(const CapCase& c, std::ostream* out) { *out << c.name; }

class AntilagCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(AntilagCap, ComesFromTheNetmodesCvar) {
    const CapCase& c = GetParam();
    AntilagGame game;
    game.set("sv_netmode", c.netmode);
    game.set("sv_antilag_maxms", c.antilag_maxms);
    game.set("sv_maxunlag", c.maxunlag);
    EXPECT_EQ(antilag_cap_us(game.state, game.console), c.cap_us);
}

// q3 takes sv_antilag_maxms and source takes sv_maxunlag, both in milliseconds with fractions
// kept: 12.5 gives 12'500 µs. Spaces around the mode are ignored but its case is not, and an
// unknown mode falls back to q3. A negative or unreadable number gives 0, which allows no
// rewinding, and one too large for 64 bits gives the largest value.
INSTANTIATE_TEST_SUITE_P(
    Cases, AntilagCap,
    ::testing::Values(CapCase{"q3_defaults", "q3", "80", "1000", 80'000},
                      CapCase{"source_defaults", "source", "80", "1000", 1'000'000},
                      CapCase{"source_with_white_space", " source ", "80", "250", 250'000},
                      CapCase{"invalid_netmode_is_q3", "Source", "80", "1000", 80'000},
                      CapCase{"fraction_of_a_millisecond", "q3", "12.5", "1000", 12'500},
                      CapCase{"negative_is_zero", "q3", "-5", "1000", 0},
                      CapCase{"text_is_zero", "q3", "lots", "1000", 0},
                      CapCase{"huge_saturates", "source", "80", "1e30", std::numeric_limits<std::uint64_t>::max()}),
    [](const ::testing::TestParamInfo<CapCase>& item) { return item.param.name; });

// The time a shot is judged at

struct TargetCase {
    const char* name;
    std::optional<std::uint64_t> view_time;
    std::uint64_t target_us;
    GameTime clock = now;
    bool shooter_present = true;
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

class AntilagTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(AntilagTarget, IsTheViewTimeWithinTheCap) {
    const TargetCase& c = GetParam();
    AntilagGame game;
    game.state.clock = c.clock;
    game.put_player(1);
    if (c.shooter_present) game.put_player(0).view_time = c.view_time;
    EXPECT_EQ(antilag_target_us(game.state, 0, game.console), c.target_us);
}

// The target is kept between now less the cap and now. The default cap is 80 ms, so 200 ms back
// becomes 80. With the clock at 50 ms the cap reaches back before time 0, where the result must
// stop at 0 and not wrap. In no_shooter_is_now the view time is not stored, as there is no player
// to hold it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AntilagTarget,
    ::testing::Values(TargetCase{"thirty_ms_back", now_us - 30'000, now_us - 30'000},
                      TargetCase{"eighty_ms_back", now_us - 80'000, now_us - 80'000},
                      TargetCase{"two_hundred_ms_back_is_capped", now_us - 200'000, now_us - 80'000},
                      TargetCase{"later_than_now_is_now", now_us + 5'000, now_us},
                      TargetCase{"now", now_us, now_us},
                      TargetCase{"no_view_time_is_now", std::nullopt, now_us},
                      TargetCase{"no_shooter_is_now", now_us - 30'000, now_us, now, false},
                      TargetCase{"cap_reaching_before_the_start", 0, 0, {.seconds = 0, .nanoseconds = 50'000'000}}),
    [](const ::testing::TestParamInfo<TargetCase>& item) { return item.param.name; });

// Positions at a time: ticks at 1000, 2000 and 3000 µs. Slot 1 moves along
// x and crouches in the last tick, slot 2 joins after the first tick, slot 3
// leaves after the second.

AntilagHistory three_ticks() {
    AntilagHistory history;
    history.entries.push_back({.time_us = 1000,
                               .positions = {{.slot = 1, .position = {100, 0, 0}},
                                             {.slot = 3, .position = {0, 100, 0}}}});
    history.entries.push_back({.time_us = 2000,
                               .positions = {{.slot = 1, .position = {200, 0, 0}},
                                             {.slot = 2, .position = {250, 0, 8}},
                                             {.slot = 3, .position = {0, 300, 0}}}});
    history.entries.push_back({.time_us = 3000,
                               .positions = {{.slot = 1, .position = {400, 0, 0}, .crouched = true},
                                             {.slot = 2, .position = {350, 0, 16}}}});
    return history;
}

struct PositionsCase {
    const char* name;
    std::uint64_t target_us;
    std::vector<AntilagPosition> positions;
};

void PrintTo(const PositionsCase& c, std::ostream* out) { *out << c.name; }

class AntilagPositionsAt : public ::testing::TestWithParam<PositionsCase> {};

TEST_P(AntilagPositionsAt, InterpolatesBetweenTheTicksAroundTheTime) {
    const PositionsCase& c = GetParam();
    AntilagGame game;
    game.state.antilag_history = three_ticks();
    // The floats are compared exactly; the times sit at halves and quarters of a tick, so the
    // results have no rounding.
    EXPECT_EQ(antilag_positions_at(game.state, c.target_us), c.positions);
}

const std::vector<AntilagPosition> first_tick = three_ticks().entries[0].positions;
const std::vector<AntilagPosition> second_tick = three_ticks().entries[1].positions;
const std::vector<AntilagPosition> third_tick = three_ticks().entries[2].positions;

// Outside the recorded span the nearest tick is used as it is. Between two ticks the later one
// decides who is present and who crouches. At 1500 slot 2 is only in the later tick and takes its
// position unblended, while slot 3 is halfway from 100 to 300. At 2250, a quarter on, slot 1 is at
// 200 + 200 / 4 = 250 and already crouched, and slot 3 is gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, AntilagPositionsAt,
    ::testing::Values(PositionsCase{"before_the_oldest_tick", 500, first_tick},
                      PositionsCase{"exactly_the_oldest_tick", 1000, first_tick},
                      PositionsCase{"halfway_with_a_joined_player",
                                    1500,
                                    {{.slot = 1, .position = {150, 0, 0}},
                                     {.slot = 2, .position = {250, 0, 8}},
                                     {.slot = 3, .position = {0, 200, 0}}}},
                      PositionsCase{"exactly_a_middle_tick", 2000, second_tick},
                      PositionsCase{"a_quarter_on_without_the_player_who_left",
                                    2250,
                                    {{.slot = 1, .position = {250, 0, 0}, .crouched = true},
                                     {.slot = 2, .position = {275, 0, 10}}}},
                      PositionsCase{"exactly_the_newest_tick", 3000, third_tick},
                      PositionsCase{"after_the_newest_tick", 3500, third_tick}),
    [](const ::testing::TestParamInfo<PositionsCase>& item) { return item.param.name; });

TEST(AntilagPositionsAt, EmptyHistoryGivesThePresentPredictedPositions) {
    AntilagGame game;
    Player& moving = game.put_at(2, {10, 20, 30});
    moving.move.velocity = {1000, 0, 0};
    moving.lag_us = 20000;
    // Without a history the asked time, 5, plays no part. The player is led by 20 ms at 1000 units
    // per second, from x = 10 to 30.
    EXPECT_EQ(antilag_positions_at(game.state, 5), predicted_positions(game.state.players));
    EXPECT_EQ(antilag_positions_at(game.state, 5)[0].position, (Vec3{30, 20, 30}));
}

// antilag_hit_check: the square map, players standing at z = 0, the shooter
// in slot 0 firing along +x from eye height.

const Vec3 along_x{1, 0, 0};
const Vec3 shooter_eye{-500, 0, 26};
// From the eye at x = -500 a ray along x ends at x = 268, so players at 200 are within reach.
constexpr float lg_range = 768;

// Slot 0 is the shooter whether or not a player is there; the shape cases leave it empty and are
// judged at the present time.
std::optional<AntilagHit> fire(const AntilagGame& game, const Vec3& eye = shooter_eye, const Vec3& direction = along_x,
                               float margin = 0, float range = lg_range) {
    return antilag_hit_check(game.state, 0, eye, direction, range, margin, game.console);
}

TEST(AntilagHitCheck, NearestOfSeveralPlayersOnTheRay) {
    AntilagGame game;
    game.put_at(0, {-500, 0, 0});  // the shooter, whose eye is inside its own cylinder
    game.put_at(1, {200, 0, 0});
    game.put_at(2, {-200, 5, 0});
    game.put_at(3, {100, -10, 0});
    game.put_at(4, {-300, 100, 0});  // beside the ray
    // The ray passes 5 units beside slot 2's axis, so it enters the radius 15 circle sqrt(225 -
    // 25), about 14.1, before the centre 300 units away: about 285.9. The players at 100 and 200
    // are farther, and the shooter's own cylinder would give 0 if it were not skipped.
    EXPECT_EQ(fire(game), (AntilagHit{.slot = 2, .distance = 285 + 15 - sqrt_f32(225 - 25)}));
}

TEST(AntilagHitCheck, EqualDistancesGoToTheFirstInSlotOrder) {
    AntilagGame game;
    game.put_at(0, {-700, 0, 0});
    game.put_at(5, {-490, -5, 0});
    game.put_at(3, {-490, 5, 0});
    // The eye is about 11.2 units from both axes and so inside both cylinders, which gives
    // distance 0 twice. Slot 5 was put in first, so slot 3 wins by its number.
    EXPECT_EQ(fire(game), (AntilagHit{.slot = 3, .distance = 0}));
}

TEST(AntilagHitCheck, NothingOnTheRayOrOnlyTheShooter) {
    AntilagGame game;
    game.put_at(0, {-500, 0, 0});
    EXPECT_EQ(fire(game), std::nullopt);
    game.put_at(1, {-300, 0, 0}).death_time = now;  // the dead are not targets
    EXPECT_EQ(fire(game), std::nullopt);
}

TEST(AntilagHitCheck, WallsAndTheRangeLimitTheRay) {
    AntilagGame game;
    game.put_at(1, {1050, 0, 0});  // beyond the wall at x = 1024, 324 from the eye
    EXPECT_EQ(fire(game, {700, 0, 26}), std::nullopt);
    game.put_at(2, {1000, 0, 0});
    // Slot 2's near side is at x = 985, before the wall and 285 from the eye. A range of exactly
    // 285 still counts as a hit.
    EXPECT_EQ(fire(game, {700, 0, 26}), (AntilagHit{.slot = 2, .distance = 285}));
    // Out of range, then at the very end of it.
    EXPECT_EQ(fire(game, {700, 0, 26}, along_x, 0, 284), std::nullopt);
    EXPECT_EQ(fire(game, {700, 0, 26}, along_x, 0, 285), (AntilagHit{.slot = 2, .distance = 285}));
}

struct ShapeCase {
    const char* name;
    Vec3 eye;
    Vec3 direction;
    bool crouched;
    float margin;
    std::optional<float> distance;  // none for a miss
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class AntilagShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(AntilagShape, RayAgainstThePlayerCylinder) {
    const ShapeCase& c = GetParam();
    AntilagGame game;
    game.put_at(1, {0, 0, 0}).move.crouched = c.crouched;
    const std::optional<AntilagHit> hit = fire(game, c.eye, c.direction, c.margin);
    if (!c.distance) {
        EXPECT_EQ(hit, std::nullopt);
        return;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->slot, 1u);
    EXPECT_FLOAT_EQ(hit->distance, *c.distance);
}

// A body has radius 15, and its top is 32 above its origin, or 16 when crouched, as the shots down
// from 200 show: 168 and 184. The margin widens the sides and raises the top: 16 more gives radius
// 31, met at 300 - 31 = 269, and a standing top of 48, just under the ray at 48.5. At y = 25 the
// ray misses radius 15 but enters radius 31 at about 281.7.
INSTANTIATE_TEST_SUITE_P(
    Cases, AntilagShape,
    ::testing::Values(ShapeCase{"through_the_middle", {-300, 0, 26}, along_x, false, 0, 285},
                      ShapeCase{"above_a_crouched_player", {-300, 0, 20}, along_x, true, 0, std::nullopt},
                      ShapeCase{"crouched_player_with_the_margin", {-300, 0, 20}, along_x, true, 16, 269},
                      ShapeCase{"beside_without_the_margin", {-300, 25, 10}, along_x, false, 0, std::nullopt},
                      ShapeCase{"beside_with_the_margin", {-300, 25, 10}, along_x, false, 16,
                                300 - sqrt_f32(31 * 31 - 25 * 25)},
                      ShapeCase{"above_the_widened_top", {-300, 0, 48.5f}, along_x, false, 16, std::nullopt},
                      ShapeCase{"straight_down_onto_the_head", {14.9f, 0, 200}, {0, 0, -1}, false, 0, 168},
                      ShapeCase{"straight_down_beside_the_head", {15.1f, 0, 200}, {0, 0, -1}, false, 0, std::nullopt},
                      ShapeCase{"straight_down_onto_a_crouched_head", {0, 10, 200}, {0, 0, -1}, true, 0, 184}),
    [](const ::testing::TestParamInfo<ShapeCase>& item) { return item.param.name; });

// Under the fight lock a fighter hits only its opponent, anyone else only
// players who are not fighting; without it everybody is a target.

struct LockCase {
    const char* name;
    bool fight_lock;
    bool shooter_fights_far_player;
    bool near_player_fights_far_player;
    std::optional<std::uint64_t> hit;
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

class AntilagFightLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(AntilagFightLock, ChoosesTheCandidates) {
    const LockCase& c = GetParam();
    constexpr std::uint64_t near = 1;
    constexpr std::uint64_t far = 2;
    AntilagGame game;
    game.set("g_fightlock", c.fight_lock ? "1" : "0");
    game.put_at(0, {-500, 0, 0});
    // The near player stands before the far one on the same ray, so a hit on the far one shows
    // that the near one was skipped.
    game.put_at(near, {-100, 0, 0});
    game.put_at(far, {200, 0, 0});
    if (c.shooter_fights_far_player) {
        game.at(0).fight = far;
        game.at(far).fight = 0;
    }
    if (c.near_player_fights_far_player) {
        game.at(near).fight = far;
        game.at(far).fight = near;
    }
    const std::optional<AntilagHit> hit = fire(game);
    EXPECT_EQ(hit ? std::optional<std::uint64_t>(hit->slot) : std::nullopt, c.hit);
}

// In lock_off the shooter has an opponent, yet the near player is hit again, because the fight
// counts only while the lock is on.
INSTANTIATE_TEST_SUITE_P(Cases, AntilagFightLock,
                         ::testing::Values(LockCase{"nobody_fighting", true, false, false, 1},
                                           LockCase{"fighter_reaches_only_its_opponent", true, true, false, 2},
                                           LockCase{"fighters_are_out_of_reach", true, false, true, std::nullopt},
                                           LockCase{"lock_off", false, true, false, 1}),
                         [](const ::testing::TestParamInfo<LockCase>& item) { return item.param.name; });

TEST(AntilagFightLock, PlayersWhoLeftStillCountAsTargets) {
    AntilagGame game;
    game.set("g_fightlock", "1");
    game.put_at(0, {-500, 0, 0});
    // Slot 4 is recorded in the history but has left the game since.
    game.state.antilag_history.entries.push_back(
        {.time_us = now_us, .positions = {{.slot = 4, .position = {0, 0, 0}}}});
    // Targets come from the recorded positions and not from the present players, so slot 4 is
    // still hit, at 500 - 15 = 485.
    EXPECT_EQ(fire(game), (AntilagHit{.slot = 4, .distance = 485}));
}

// The shot against the players as they stood: the plain path, every
// position at the time taken as a list first, then the nearest cylinder the
// ray meets before its wall.
std::optional<AntilagHit> plain_hit(const AntilagGame& game, std::uint64_t shooter, const Vec3& eye,
                                    const Vec3& direction, float margin) {
    const float limit = wall_limit(game.state.world, eye, direction, lg_range);
    std::optional<AntilagHit> nearest;
    for (const AntilagPosition& at : antilag_positions_at(game.state, antilag_target_us(game.state, shooter,
                                                                                       game.console))) {
        if (at.slot == shooter || !fight_lock_allows_hit(game.state, shooter, at.slot)) continue;
        const UprightCylinder cylinder{.centre_x = at.position.x,
                                       .centre_y = at.position.y,
                                       .radius = 15.0f + margin,
                                       .low = at.position.z + player_mins.z - margin,
                                       .high = at.position.z + player_maxs(at.crouched).z + margin};
        const RayHit hit = ray_hits_cylinder(eye, direction, limit, cylinder);
        // Strictly less, so at equal distances the first in the list stays, which is the tie rule
        // antilag_hit_check has to keep as well.
        if (hit.hit && (!nearest || std::strong_order(hit.distance, nearest->distance) < 0)) {
            nearest = AntilagHit{.slot = at.slot, .distance = hit.distance};
        }
    }
    return nearest;
}

// Sixteen players wandering over the last 100 ms, some joining and some
// leaving, shot at from seeded eyes and view times between, on and beyond
// the recorded ticks: the hit read straight from the history is the plain
// path's, slot and distance.
TEST(AntilagHitCheck, ReadingTheHistoryInPlaceGivesThePlainPathsHit) {
    AntilagGame game;
    // The fixed seed repeats the same shots on each run with one standard library; the
    // distributions may give other values in another.
    std::mt19937 random(20261227);
    std::uniform_real_distribution<float> spot(-200, 200);
    for (std::uint64_t slot = 0; slot < 16; ++slot) game.put_at(slot, {spot(random), spot(random), 0});
    // An unsigned countdown: after 0 the subtraction wraps to a huge value, which fails back_ms <=
    // 100 and ends the loop. That gives 26 ticks from 100 ms back to now, oldest first.
    for (std::uint64_t back_ms = 100; back_ms <= 100; back_ms -= 4) {
        AntilagEntry entry{.time_us = now_us - back_ms * 1000, .positions = {}};
        for (std::uint64_t slot = 0; slot < 16; ++slot) {
            if ((slot + back_ms) % 7 == 0) continue;  // dead or not yet joined at that tick
            entry.positions.push_back(
                {.slot = slot, .position = {spot(random), spot(random), spot(random) / 10}, .crouched = slot % 3 == 0});
        }
        game.state.antilag_history.entries.push_back(std::move(entry));
    }
    std::uniform_int_distribution<std::uint64_t> back_us(0, 120'000);
    std::uniform_real_distribution<float> turn(-3.2f, 3.2f);
    int hits = 0;
    for (int shot = 0; shot < 2000; ++shot) {
        const std::uint64_t shooter = static_cast<std::uint64_t>(shot) % 16;
        // One shot in five has no view time and is judged at now; the others look up to 120 ms
        // back, past the 80 ms cap.
        game.state.players[shooter]->view_time = shot % 5 == 0 ? std::nullopt : std::optional(now_us - back_us(random));
        const float yaw = turn(random);
        const Vec3 direction{std::cos(yaw), std::sin(yaw), 0};
        const Vec3 eye{spot(random), spot(random), 26};
        const float margin = shot % 4 == 0 ? 8.0f : 0.0f;
        const std::optional<AntilagHit> expected = plain_hit(game, shooter, eye, direction, margin);
        hits += expected ? 1 : 0;
        ASSERT_EQ(antilag_hit_check(game.state, shooter, eye, direction, lg_range, margin, game.console), expected)
            << "shot " << shot;
    }
    EXPECT_GT(hits, 200);  // the shots do meet players, so the comparison covers hits too
}

// Rewinding: slot 1 walked along -y to +y, 2 units per ms, recorded every
// 4 ms over the last 100 ms: y = 0 now, -60 at 30 ms back, -160 at 80 ms,
// -200 at 100 ms.

struct RewindCase {
    const char* name;
    std::string_view netmode;
    std::optional<std::uint64_t> view_back_us;
    float y_seen;  // where the shot is judged against the player
};

void PrintTo(const RewindCase& c, std::ostream* out) { *out << c.name; }

class AntilagRewind : public ::testing::TestWithParam<RewindCase> {};

TEST_P(AntilagRewind, JudgesTheShotWhereTheShooterSawThePlayer) {
    const RewindCase& c = GetParam();
    AntilagGame game;
    game.set("sv_netmode", c.netmode);
    Player& shooter = game.put_at(0, {-500, 0, 0});
    if (c.view_back_us) shooter.view_time = now_us - *c.view_back_us;
    game.put_at(1, {0, 0, 0});
    // Counts down and wraps past 0 like the loop above, so the newest tick, at now, comes last
    // with y = 0.
    for (std::uint64_t back_ms = 100; back_ms <= 100; back_ms -= 4) {
        const float y = -2.0f * static_cast<float>(back_ms);
        game.state.antilag_history.entries.push_back(
            {.time_us = now_us - back_ms * 1000, .positions = {{.slot = 1, .position = {0, y, 0}}}});
    }
    // The offsets lie half a unit inside and outside the radius of 15, so a judged position more
    // than half a unit off in y changes at least one of the five results.
    for (const float offset : {-15.5f, -14.5f, 0.0f, 14.5f, 15.5f}) {
        const Vec3 eye{-500, c.y_seen + offset, 26};
        const bool inside = offset > -15 && offset < 15;
        EXPECT_EQ(fire(game, eye).has_value(), inside) << "ray at " << eye.y;
    }
}

// 30 ms lies halfway between the ticks at 32 ms (y = -64) and 28 ms (y = -56), so y is -60. Under
// q3 the 200 ms are cut to 80, where y is -160. The source cap of 1000 ms lets them through, but
// the oldest tick is 100 ms back, so its y = -200 is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, AntilagRewind,
    ::testing::Values(RewindCase{"no_view_time_sees_the_newest_tick", "q3", std::nullopt, 0},
                      RewindCase{"thirty_ms_back_between_two_ticks", "q3", 30'000, -60},
                      RewindCase{"two_hundred_ms_back_stops_at_the_cap", "q3", 200'000, -160},
                      RewindCase{"source_cap_reaches_past_the_oldest_tick", "source", 200'000, -200}),
    [](const ::testing::TestParamInfo<RewindCase>& item) { return item.param.name; });

}  // namespace
}  // namespace varlo
