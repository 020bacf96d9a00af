/*
 * Checks which bodies a beam destroys, by calling lg_hit_bodies on a small game state and reading
 * what it leaves behind. Bodies come in two forms: records in state.bodies, which are erased once
 * destroyed or too old, and corpses still held by dead players, which are marked with body_gone
 * instead. Destroyed bodies of both forms are listed in state.gone_bodies. Each test builds its
 * own BodyGame, adds bodies, fires with shoot() and then compares the state, so nothing carries
 * over between tests.
 */
#include "server/sim/bodies.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.hpp"

namespace varlo {
namespace {

constexpr std::uint64_t shooter_slot = 0;
constexpr float range = 768;

// The beam runs along +x from the centre of the square map, at the height
// of the bodies' positions.
const Vec3 eye{0, 0, 40};
const Vec3 along_x{1, 0, 0};

const GameTime now{.seconds = 100, .nanoseconds = 0};

// A death this long before now.
GameTime died_ago(std::uint32_t ms) {
    // Counting in whole nanoseconds lets the division do the borrow from the seconds: 499 ms
    // leaves 99,501,000,000 ns, which splits into 99 s and 501,000,000 ns. The constant is now in
    // nanoseconds and must change with it. Above 100,000 ms the unsigned subtraction would wrap.
    const std::uint64_t ns = std::uint64_t{100'000'000'000} - std::uint64_t{ms} * 1'000'000;
    return {.seconds = ns / 1'000'000'000, .nanoseconds = static_cast<std::uint32_t>(ns % 1'000'000'000)};
}

struct BodyGame : GameFixture {
    BodyGame() {
        // Ages come from this clock and the death times made by died_ago, so both must count from
        // the same now.
        state.clock = now;
        put_player(shooter_slot);
    }

    void add_record(std::uint64_t slot, const Vec3& position, std::uint32_t age_ms) {
        state.bodies.push_back({.death_time = died_ago(age_ms), .slot = slot, .position = position});
    }

    // This body belongs to a player with zero health rather than to state.bodies, and its place is
    // the player's move.origin. The returned reference lets a test alter the corpse before the
    // shot.
    Player& add_corpse(std::uint64_t slot, const Vec3& position, std::uint32_t age_ms) {
        Player& dead = put_player(slot, 0);
        dead.death_time = died_ago(age_ms);
        dead.move.origin = position;
        dead.move.locked = true;
        return dead;
    }

    // The defaults stand for a beam that met no player; hit_distance then has no effect, and the
    // beam runs until the range or a wall ends it.
    void shoot(bool player_hit = false, float hit_distance = 0, const Vec3& from = eye,
               const Vec3& direction = along_x) {
        lg_hit_bodies(state, shooter_slot, from, direction, player_hit, hit_distance, range, console);
    }
};

// Age window, for body records and corpses alike.

struct AgeCase {
    const char* name;
    std::uint32_t age_ms;
    bool destroyed;
    bool record_kept;  // when not destroyed
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the struct's raw bytes.
void PrintTo(const AgeCase& c, std::ostream* out) { *out << c.name; }

class BodyAge : public ::testing::TestWithParam<AgeCase> {};

TEST_P(BodyAge, RecordIsBreakableFromHalfASecondAndDroppedAtSixAndAHalf) {
    const AgeCase& c = GetParam();
    BodyGame game;
    game.add_record(3, {200, 0, 40}, c.age_ms);
    game.shoot();
    const std::vector<GoneBody> gone =
        c.destroyed ? std::vector<GoneBody>{{.slot = 3, .position = {200, 0, 40}}} : std::vector<GoneBody>{};
    EXPECT_EQ(game.state.gone_bodies, gone);
    // A record can vanish in two ways: at 500 ms it is destroyed and listed, while at 6500 ms it
    // is dropped without being listed. At 499 ms it stays.
    EXPECT_EQ(game.state.bodies.size(), !c.destroyed && c.record_kept ? 1u : 0u);
}

TEST_P(BodyAge, CorpseIsBreakableInTheSameWindowAndNeverDropped) {
    const AgeCase& c = GetParam();
    BodyGame game;
    game.add_corpse(3, {200, 0, 40}, c.age_ms);
    game.shoot();
    const std::vector<GoneBody> gone =
        c.destroyed ? std::vector<GoneBody>{{.slot = 3, .position = {200, 0, 40}}} : std::vector<GoneBody>{};
    EXPECT_EQ(game.state.gone_bodies, gone);
    // The mark follows destruction alone, so record_kept plays no part here: at 6500 ms the corpse
    // is passed over and stays unmarked.
    EXPECT_EQ(game.at(3).body_gone, c.destroyed);
}

// The cases sit on both sides of each limit: 500 ms is inside the window and 6500 ms is outside
// it. The lambda's names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BodyAge,
                         ::testing::Values(AgeCase{"fresh", 0, false, true},
                                           AgeCase{"too_fresh", 499, false, true},
                                           AgeCase{"half_a_second", 500, true, false},
                                           AgeCase{"just_before_the_end", 6499, true, false},
                                           AgeCase{"six_and_a_half_seconds", 6500, false, false},
                                           AgeCase{"older", 9000, false, false}),
                         [](const ::testing::TestParamInfo<AgeCase>& item) { return item.param.name; });

// The death time is 100 s ahead of the clock. An age taken by plain unsigned subtraction would
// wrap to a huge value and make the record look long expired.
TEST(LgHitBodies, RecordsFromTheFutureStay) {
    BodyGame game;
    game.state.bodies.push_back(
        {.death_time = {.seconds = 200, .nanoseconds = 0}, .slot = 3, .position = {200, 0, 40}});
    game.shoot();
    EXPECT_EQ(game.state.bodies.size(), 1u);
    EXPECT_TRUE(game.state.gone_bodies.empty());
}

// Both bodies lie 500 units to the side, so dropping by age must not depend on a hit: 7000 ms is
// past the limit and goes, 1000 ms stays.
TEST(LgHitBodies, OldRecordsGoEvenWhenTheBeamMissesThem) {
    BodyGame game;
    game.add_record(3, {0, 500, 40}, 7000);
    game.add_record(4, {0, 500, 40}, 1000);
    game.shoot();
    ASSERT_EQ(game.state.bodies.size(), 1u);
    EXPECT_EQ(game.state.bodies[0].slot, 4u);
}

// The corpse lies in the beam at a breakable age, so only the mark set beforehand keeps it out of
// the list.
TEST(LgHitBodies, CorpseMarkedGoneIsNoTargetAgain) {
    BodyGame game;
    game.add_corpse(3, {200, 0, 40}, 1000).body_gone = true;
    game.shoot();
    EXPECT_TRUE(game.state.gone_bodies.empty());
}

// The body cylinder: radius 23, from 44 below the position to 12 above.

struct BodyShapeCase {
    const char* name;
    Vec3 position;
    bool hit;
};

void PrintTo(const BodyShapeCase& c, std::ostream* out) { *out << c.name; }

class BodyShape : public ::testing::TestWithParam<BodyShapeCase> {};

TEST_P(BodyShape, BeamAlongX) {
    const BodyShapeCase& c = GetParam();
    BodyGame game;
    game.add_record(3, c.position, 1000);
    game.shoot();
    EXPECT_EQ(game.state.gone_bodies.size(), c.hit ? 1u : 0u);
}

// The beam's height is 40, so a body at 28 has its top exactly there (28 + 12) and one at 84 its
// bottom (84 - 44); touching counts as a hit. The range is measured to the near side: 790 - 23 =
// 767 is within 768, while 792 - 23 = 769 is not.
INSTANTIATE_TEST_SUITE_P(Cases, BodyShape,
                         ::testing::Values(BodyShapeCase{"through_the_middle", {300, 0, 40}, true},
                                           BodyShapeCase{"grazing_the_side", {300, 23, 40}, true},
                                           BodyShapeCase{"passing_beside", {300, 23.5f, 40}, false},
                                           BodyShapeCase{"at_the_top", {300, 0, 28}, true},
                                           BodyShapeCase{"above_the_top", {300, 0, 27.5f}, false},
                                           BodyShapeCase{"at_the_bottom", {300, 0, 84}, true},
                                           BodyShapeCase{"below_the_bottom", {300, 0, 84.5f}, false},
                                           BodyShapeCase{"behind_the_eye", {-300, 0, 40}, false},
                                           BodyShapeCase{"beyond_the_range", {768 + 24, 0, 40}, false},
                                           BodyShapeCase{"edge_of_the_range", {768 + 22, 0, 40}, true}),
                         [](const ::testing::TestParamInfo<BodyShapeCase>& item) { return item.param.name; });

// Straight down, the beam has no horizontal part, so it can enter only through the top. Both
// bodies are within 23 units sideways, 10 and 20 away. The range alone would carry the beam down
// to -468, past the first body, so it is the floor that protects that one.
TEST(LgHitBodies, VerticalBeamHitsWhenTheEyeIsAboveTheBody) {
    BodyGame game;
    game.add_record(3, {20, 0, -400}, 1000);  // under the floor
    game.add_record(4, {30, 0, 10}, 1000);
    game.shoot(false, 0, {10, 0, 300}, {0, 0, -1});
    const std::vector<GoneBody> gone{{.slot = 4, .position = {30, 0, 10}}};
    EXPECT_EQ(game.state.gone_bodies, gone);
}

TEST(LgHitBodies, OneBeamThroughTwoBodiesDestroysBoth) {
    BodyGame game;
    game.add_record(3, {500, 0, 40}, 1000);
    game.add_record(4, {0, 300, 40}, 1000);  // off the beam
    game.add_record(5, {200, 0, 40}, 2000);
    game.add_corpse(2, {400, 0, 40}, 1500);
    game.shoot();
    // The expected order is that of storage, not of distance: records first as they were added, at
    // 500 and then 200, followed by the corpse at 400. The comparison is order-sensitive.
    const std::vector<GoneBody> gone{{.slot = 3, .position = {500, 0, 40}},
                                     {.slot = 5, .position = {200, 0, 40}},
                                     {.slot = 2, .position = {400, 0, 40}}};
    EXPECT_EQ(game.state.gone_bodies, gone);
    ASSERT_EQ(game.state.bodies.size(), 1u);
    EXPECT_EQ(game.state.bodies[0].slot, 4u);
    EXPECT_TRUE(game.at(2).body_gone);
}

TEST(LgHitBodies, AfterHittingAPlayerOnlyNearerBodiesAreReached) {
    BodyGame game;
    game.add_record(3, {500, 0, 40}, 1000);
    game.add_record(4, {200, 0, 40}, 1000);
    // With a player hit at 300 the beam ends there: the body at 200 is entered at 177, the one at
    // 500 only at 477.
    game.shoot(true, 300);
    EXPECT_EQ(game.state.gone_bodies, (std::vector<GoneBody>{{.slot = 4, .position = {200, 0, 40}}}));
}

TEST(LgHitBodies, HitDistanceCountsOnlyWhenAPlayerWasHit) {
    BodyGame game;
    game.add_record(3, {500, 0, 40}, 1000);
    // The same distance of 300 without a player hit must not shorten the beam, so the body at 500
    // is still reached.
    game.shoot(false, 300);
    EXPECT_EQ(game.state.gone_bodies.size(), 1u);
}

TEST(LgHitBodies, WallStopsTheBeam) {
    BodyGame game;
    // The square map's wall at +x starts at 1024, 524 from the eye.
    game.add_record(3, {1050, 0, 40}, 1000);
    game.add_record(4, {980, 0, 40}, 1000);
    // From x = 500 the range would reach 1268, so only the wall spares the first body, whose near
    // side is at 1027. The second is entered at 957.
    game.shoot(false, 0, {500, 0, 40});
    EXPECT_EQ(game.state.gone_bodies, (std::vector<GoneBody>{{.slot = 4, .position = {980, 0, 40}}}));
}

// Under the fight lock a fighter destroys only its opponent's bodies; others
// only those of players not fighting (or gone).

struct LockCase {
    const char* name;
    bool fight_lock;
    bool shooter_fights_owner;
    bool owner_fights_other;
    bool owner_left;
    bool destroyed;
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

class BodyFightLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(BodyFightLock, DecidesWhoseBodiesTheBeamDestroys) {
    const LockCase& c = GetParam();
    constexpr std::uint64_t owner = 3;
    constexpr std::uint64_t other = 4;
    BodyGame game;
    game.set("g_fightlock", c.fight_lock ? "1" : "0");
    game.put_player(other);
    game.put_player(5);
    game.put_player(owner);
    // Fights are set on both players of a pair, so the state is consistent whichever side is
    // looked up. The last branch needs slot 5 as an opponent who owns no body here.
    if (c.shooter_fights_owner) {
        game.at(shooter_slot).fight = owner;
        game.at(owner).fight = shooter_slot;
    } else if (c.owner_fights_other) {
        game.at(owner).fight = other;
        game.at(other).fight = owner;
    } else {
        // The shooter fights somebody else.
        game.at(shooter_slot).fight = 5;
        game.at(5).fight = shooter_slot;
    }
    // The owner leaves only after the fights are set, since the branches above write to that
    // player. The record outlives its owner.
    if (c.owner_left) game.state.players[owner].reset();
    game.add_record(owner, {300, 0, 40}, 1000);
    game.shoot();
    EXPECT_EQ(game.state.gone_bodies.size(), c.destroyed ? 1u : 0u);
}

// The shooter has no fight here. The nearest body is spared for its owner's fight, yet it does not
// stop the beam, which goes on to the bodies at 400 and 500. Slot 6 never held a player, which
// stands for an owner who left.
TEST(BodyFightLock, ShooterOutOfAFightReachesBodiesOfPlayersOutOfFights) {
    BodyGame game;
    game.set("g_fightlock", "1");
    game.put_player(3);
    game.put_player(4);
    game.at(3).fight = 4;
    game.at(4).fight = 3;
    game.add_record(3, {300, 0, 40}, 1000);  // its owner fights
    game.add_record(6, {400, 0, 40}, 1000);  // its owner left
    game.add_record(4, {0, 300, 40}, 1000);  // off the beam
    game.add_corpse(2, {500, 0, 40}, 1000);  // dead players fight nobody
    game.shoot();
    EXPECT_EQ(game.state.gone_bodies, (std::vector<GoneBody>{{.slot = 6, .position = {400, 0, 40}},
                                                             {.slot = 2, .position = {500, 0, 40}}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyFightLock,
    ::testing::Values(LockCase{"opponents_body", true, true, false, false, true},
                      LockCase{"a_strangers_body_while_fighting", true, false, false, false, false},
                      LockCase{"a_left_strangers_body_while_fighting", true, false, false, true, false},
                      LockCase{"lock_off_reaches_everybody", false, false, true, false, true}),
    [](const ::testing::TestParamInfo<LockCase>& item) { return item.param.name; });

}  // namespace
}  // namespace varlo
