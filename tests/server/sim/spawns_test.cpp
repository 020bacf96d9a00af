/*
 * Checks where players are put when a life starts, when they respawn and when they load a
 * checkpoint, and what being put there does to others. The tests build a small world, place living
 * or dead players in chosen slots, call the spawn functions and compare the player, the event
 * list, the body records or the random state. They build up in layers: the occupancy box decides
 * which points are free, the random pick draws from those, placing kills whoever stands there, and
 * respawning joins the three. Picks are repeatable because the tests set random_state before
 * drawing. The last group covers worlds that have no spawn points.
 */
#include "server/sim/spawns.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.hpp"
#include "tests/support/game_data_map.hpp"
#include "tests/support/test_data.hpp"
#include "world/bsp.hpp"

namespace varlo {
namespace {

// The standing box reaches 24 units below a player's origin, so an origin at 25 leaves the feet
// one unit above the floor at z = 0, clear of solid.
constexpr float spawn_z = 25.0f;

// A flat floor with its top at z = 0 and the given spawn points.
World floor_world(std::vector<Spawn> spawns, std::vector<Brush> extra = {}) {
    // The floor's sides reach 1088 units out on both axes, so the spawn points and players of
    // these tests, at most 900 units from the centre, have ground under them.
    std::vector<Brush> brushes{Brush::from_box({-1088, -1088, -64}, {1088, 1088, 0})};
    for (Brush& brush : extra) brushes.push_back(std::move(brush));
    return World::build("floor", std::move(brushes), std::move(spawns), {}, {}, {}).value();
}

// Spawn points along the x axis, in this map order.
std::vector<Spawn> spawns_at_x(const std::vector<float>& xs) {
    std::vector<Spawn> spawns;
    // The yaw is derived from x so that each point has its own: x = 200 gives yaw 20. A test that
    // compares the yaw thus notices when the position and the angle come from different points.
    for (const float x : xs) spawns.push_back({.origin = {x, 0, spawn_z}, .yaw = x / 10});
    return spawns;
}

// Reduces spawn points to their x, which identifies them in these tests, and keeps their order so
// that a comparison also checks the order.
std::vector<float> xs_of(const std::vector<Spawn>& spawns) {
    std::vector<float> xs;
    for (const Spawn& spawn : spawns) xs.push_back(spawn.origin.x);
    return xs;
}

// A game whose world is the flat floor with the given points. An empty list gives a world without
// spawn points, which the fallback tests rely on.
struct SpawnGame : GameFixture {
    explicit SpawnGame(std::vector<Spawn> spawns) { state.world = floor_world(std::move(spawns)); }

    Player& put_at(std::uint64_t slot, const Vec3& origin) {
        Player& placed = put_player(slot);
        placed.move.origin = origin;
        return placed;
    }

    // Sets up what goes with being dead: no health, a death time and locked movement. The death
    // time is what marks the death, and even the default GameTime{} counts, since assigning it
    // fills the optional.
    Player& put_dead_at(std::uint64_t slot, const Vec3& origin, GameTime death_time = {}) {
        Player& dead = put_at(slot, origin);
        dead.health = 0;
        dead.death_time = death_time;
        dead.move.locked = true;
        return dead;
    }
};

// players_at_spawn

struct OccupancyCase {
    const char* name;
    Vec3 offset;  // of the player's origin from the spawn point's
    bool blocks;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures, where it would otherwise dump the bytes of the struct.
void PrintTo(const OccupancyCase& c, std::ostream* out) { *out << c.name; }

class SpawnOccupancy : public ::testing::TestWithParam<OccupancyCase> {};

TEST_P(SpawnOccupancy, BoxAroundTheSpawnPoint) {
    const OccupancyCase& c = GetParam();
    SpawnGame game(spawns_at_x({200}));
    const Spawn& spawn = game.state.world.spawns[0];
    game.put_at(3, spawn.origin + c.offset);
    const std::vector<std::uint64_t> expected = c.blocks ? std::vector<std::uint64_t>{3} : std::vector<std::uint64_t>{};
    // Slot 9, the one to leave out, holds nobody here, so the result depends on the offset alone.
    EXPECT_EQ(players_at_spawn(game.state, spawn, 9), expected);
}

// The limits are 30 units on x and y and 56 on z, in both directions, and the limit itself no
// longer blocks: 29.9 beside the point occupies it, 30 does not. One axis at its limit is enough
// to be clear.
INSTANTIATE_TEST_SUITE_P(Cases, SpawnOccupancy,
                         ::testing::Values(OccupancyCase{"on_it", {0, 0, 0}, true},
                                         OccupancyCase{"beside_and_above_within", {29, 0, 55}, true},
                                         OccupancyCase{"below_and_behind_within", {-29.9f, 29.9f, -55.9f}, true},
                                         OccupancyCase{"thirty_beside", {30, 0, 0}, false},
                                         OccupancyCase{"thirty_behind", {0, -30, 0}, false},
                                         OccupancyCase{"fifty_six_above", {0, 0, 56}, false},
                                         OccupancyCase{"fifty_six_below", {0, 0, -56}, false}),
                         [](const ::testing::TestParamInfo<OccupancyCase>& item) { return item.param.name; });

// Slots are filled as 4, 1, 2, 0, 5, yet the answer is 1, 4, because the order follows the slot
// and not the arrival. Slot 2 drops out as dead, slot 0 as the player being asked for, and slot 5
// because it is 300 units away.
TEST(PlayersAtSpawn, LivingOthersInSlotOrder) {
    SpawnGame game(spawns_at_x({200}));
    const Vec3 on_it = game.state.world.spawns[0].origin;
    game.put_at(4, on_it);
    game.put_at(1, on_it + Vec3{10, 0, 0});
    game.put_dead_at(2, on_it);
    game.put_at(0, on_it);  // excluded below
    game.put_at(5, on_it + Vec3{300, 0, 0});
    EXPECT_EQ(players_at_spawn(game.state, game.state.world.spawns[0], 0), (std::vector<std::uint64_t>{1, 4}));
}

// free_spawn_points

TEST(FreeSpawnPoints, LeavesOutTheOccupiedInMapOrder) {
    SpawnGame game(spawns_at_x({300, -100, 500, 700}));
    game.put_at(0, {500, 0, spawn_z});
    // Being 40 units above the point still occupies it, since that is under the 56 unit limit.
    game.put_at(1, {-100, 0, spawn_z + 40});
    EXPECT_EQ(xs_of(free_spawn_points(game.state, 7)), (std::vector<float>{300, 700}));
    // The asking player's own place does not count against it.
    EXPECT_EQ(xs_of(free_spawn_points(game.state, 0)), (std::vector<float>{300, 500, 700}));
}

// When each point has someone on it the whole list comes back instead of an empty one, so a caller
// can still choose a point. Whoever stands on the chosen point is then telefragged, as the
// single_occupied respawn case shows.
TEST(FreeSpawnPoints, AllOfThemWhenEveryOneIsTaken) {
    SpawnGame game(spawns_at_x({300, -100}));
    game.put_at(0, {300, 0, spawn_z});
    game.put_at(1, {-100, 0, spawn_z});
    EXPECT_EQ(xs_of(free_spawn_points(game.state, 2)), (std::vector<float>{300, -100}));
}

TEST(FreeSpawnPoints, DeadPlayersBlockNothing) {
    SpawnGame game(spawns_at_x({300, -100}));
    game.put_dead_at(0, {300, 0, spawn_z});
    EXPECT_EQ(xs_of(free_spawn_points(game.state, 2)), (std::vector<float>{300, -100}));
}

// pick_spawn_point: the xorshift64 states after seeds 1 to 4 are 1082269761,
// 2164539522, 3246809283 and 4329079044.

struct PickCase {
    // `seed` is the random state before the pick, `next_state` the state after one draw, and `x`
    // names the point that draw selects.
    std::uint64_t seed;
    std::uint64_t next_state;
    float x;
};

class PickSpawnPoint : public ::testing::TestWithParam<PickCase> {};

// The drawn state modulo the number of free points is an index into the free list in map order.
// Seed 1 becomes 8193, then 8257, then 1082269761 in the three xorshift steps; modulo 7 that is 6,
// and entry 6 of 0, 200, 300, 400, 500, 600, 700 is 700. Counting the occupied point at 100 would
// change both the divisor and the index.
TEST_P(PickSpawnPoint, TakesTheRandomIndexAmongTheFree) {
    const PickCase& c = GetParam();
    SpawnGame game(spawns_at_x({0, 100, 200, 300, 400, 500, 600, 700}));
    game.put_at(0, {100, 0, spawn_z});  // free: 0, 200, ..., 700 (7 of them)
    game.state.random_state = c.seed;
    EXPECT_EQ(pick_spawn_point(game.state, 1).origin.x, c.x);
    // One pick advances the state by exactly one draw. A second draw would shift the results of
    // everything that uses the state afterwards.
    EXPECT_EQ(game.state.random_state, c.next_state);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PickSpawnPoint,
                         ::testing::Values(PickCase{1, 1082269761u, 700},  // r mod 7 = 6
                                         PickCase{2, 2164539522u, 600},  // 5
                                         PickCase{3, 3246809283u, 500},  // 4
                                         PickCase{4, 4329079044u, 400}),  // 3
                         [](const ::testing::TestParamInfo<PickCase>& item) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, and the names within a suite must differ.
                             return "seed_" + std::to_string(item.param.seed);
                         });

// spawn_player

TEST(SpawnPlayer, GivesAFreshLifeAndMovementKeepingNoclipAndCountingTheTeleport) {
    SpawnGame game(spawns_at_x({200}));
    game.set("g_maxhealth", "150");
    Player& placed = game.put_at(0, {-400, 30, 90});
    // From here on the fields get values that differ from a fresh state, so that one left over
    // from the old life shows up in the comparison below.
    placed.health = 7;
    placed.reload_ms = 31;
    placed.move.velocity = {100, 200, 300};
    placed.move.ground_normal = {0, 0, 1};
    placed.move.step_time_us = 1234;
    placed.move.ms_since_jump = 3;
    placed.move.ms_since_step = 4;
    placed.move.ms_since_jump_press = 5;
    placed.move.slide_left_ms = 6;
    placed.move.weapon_timer = 7;
    // The largest value of the eight-bit counter: counting one more teleport has to wrap to 0.
    placed.move.teleport_count = 255;
    placed.move.on_ground = placed.move.crouched = placed.move.jump_held = true;
    placed.move.air_jump_used = placed.move.scroll_press = placed.move.dropping = true;
    placed.move.noclip = true;
    placed.move.weapon = 1;

    const std::optional<Spawn> used = spawn_player(game.state, 0, game.state.world.spawns[0], game.console);
    ASSERT_TRUE(used.has_value());
    EXPECT_EQ(used->origin, (Vec3{200, 0, spawn_z}));
    EXPECT_EQ(used->yaw, 20.0f);

    // Starting from a default MoveState means that fields not named here are expected to be reset.
    // Only the new origin, the teleport count and noclip differ from the default.
    MoveState expected;
    expected.origin = {200, 0, spawn_z};
    expected.teleport_count = 0;  // wrapped
    expected.noclip = true;
    const Player& after = game.at(0);
    EXPECT_EQ(after.move, expected);
    // The health comes from the g_maxhealth cvar set above, not from the 7 the player had.
    EXPECT_EQ(after.health, 150);
    EXPECT_EQ(after.reload_ms, 0.0f);
    EXPECT_TRUE(after.alive());
    // The player was alive and in no fight and nobody stood on the point, so there is no body to
    // record and no event to report.
    EXPECT_TRUE(game.state.bodies.empty());
    EXPECT_TRUE(game.state.events.empty());
}

// Player 0 stands right on the spawn point and has to survive: with no player in slot 3 the call
// must return before it clears the place.
TEST(SpawnPlayer, EmptySlotPlacesNobody) {
    SpawnGame game(spawns_at_x({200}));
    game.put_at(0, {200, 0, spawn_z});
    EXPECT_EQ(spawn_player(game.state, 3, game.state.world.spawns[0], game.console), std::nullopt);
    EXPECT_TRUE(game.at(0).alive());
    EXPECT_TRUE(game.state.events.empty());
}

// `dead` and `body_gone` describe the player before spawning; `leaves_body` says whether a body
// record is expected. Only a dead player whose corpse still exists leaves one.
struct CorpseCase {
    const char* name;
    bool dead;
    bool body_gone;
    bool leaves_body;
};

void PrintTo(const CorpseCase& c, std::ostream* out) { *out << c.name; }

class SpawnPlayerCorpse : public ::testing::TestWithParam<CorpseCase> {};

TEST_P(SpawnPlayerCorpse, AnIntactCorpseBecomesABodyRecord) {
    const CorpseCase& c = GetParam();
    SpawnGame game(spawns_at_x({200}));
    const GameTime died{.seconds = 12, .nanoseconds = 340'000'000};
    Player& placed = c.dead ? game.put_dead_at(2, {-300, 40, 17}, died) : game.put_at(2, {-300, 40, 17});
    placed.body_gone = c.body_gone;
    spawn_player(game.state, 2, game.state.world.spawns[0], game.console);
    // The record holds the place and time of the death, so it has to be taken before the player's
    // origin and death time are overwritten by the new life.
    const std::vector<Body> expected =
        c.leaves_body ? std::vector<Body>{{.death_time = died, .slot = 2, .position = {-300, 40, 17}}}
                      : std::vector<Body>{};
    EXPECT_EQ(game.state.bodies, expected);
    // The flag must be cleared for the new life; if it stayed set, the next corpse would count as
    // destroyed and leave no record.
    EXPECT_FALSE(game.at(2).body_gone);
    EXPECT_TRUE(game.at(2).alive());
    EXPECT_FALSE(game.at(2).move.locked);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnPlayerCorpse,
                         ::testing::Values(CorpseCase{"dead_with_its_corpse", true, false, true},
                                         CorpseCase{"dead_with_its_corpse_destroyed", true, true, false},
                                         CorpseCase{"alive", false, false, false}),
                         [](const ::testing::TestParamInfo<CorpseCase>& item) { return item.param.name; });

TEST(SpawnPlayer, LosesARunningFight) {
    SpawnGame game(spawns_at_x({200}));
    // `fight` holds the opponent's slot, so the two players have to point at each other for the
    // fight to be running.
    game.put_at(0, {-500, 0, spawn_z}).fight = 1;
    game.put_at(1, {500, 0, spawn_z}).fight = 0;
    spawn_player(game.state, 0, game.state.world.spawns[0], game.console);
    ASSERT_EQ(game.state.events.size(), 1u);
    const FightResult& result = std::get<FightResult>(game.state.events[0]);
    // The spawning player is `a` and is the one who loses; the opponent gets the win in
    // last_fight_result, and the single event covers both sides.
    EXPECT_EQ(result.a, 0u);
    EXPECT_EQ(result.b, 1u);
    EXPECT_EQ(result.result, fight_result_lost);
    EXPECT_FALSE(game.at(0).in_fight());
    EXPECT_EQ(game.at(1).last_fight_result, fight_result_won);
}

// Players 1 and 3 are fighting each other, while 1 and 2 stand on the point. The whole event list
// is compared, so the order counts: player 1's lost fight comes before the frag that ended it, and
// the victims follow in slot order. Player 3 is 400 units away and survives as the winner of that
// fight.
TEST(SpawnPlayer, TelefragsEveryoneStandingThereAfterTheirFightResults) {
    SpawnGame game(spawns_at_x({200}));
    const Vec3 on_it{200, 0, spawn_z};
    game.put_at(0, {-500, 0, spawn_z});
    game.put_at(1, on_it + Vec3{10, 0, 0}).fight = 3;
    game.put_at(2, on_it);
    game.put_at(3, {600, 0, spawn_z}).fight = 1;

    spawn_player(game.state, 0, game.state.world.spawns[0], game.console);

    const std::vector<GameEvent> expected{
        FightResult{.a = 1, .b = 3, .result = fight_result_lost},
        Frag{.killer = 0, .victim = 1, .knife = false, .telefrag = true},
        Frag{.killer = 0, .victim = 2, .knife = false, .telefrag = true},
    };
    EXPECT_EQ(game.state.events, expected);
    EXPECT_FALSE(game.at(1).alive());
    EXPECT_FALSE(game.at(2).alive());
    EXPECT_TRUE(game.at(3).alive());
    // Each telefrag counts as a frag for the arriving player, who is not a victim of the clearing
    // although the point is now occupied by them.
    EXPECT_EQ(game.at(0).frags, 2u);
    EXPECT_TRUE(game.at(0).alive());
}

// respawn_player: a dead player lying at x = 0 sees the spawn points of this
// map order sorted as 700, 600, 500, 400, 300, 200, 100, 0.

const std::vector<float> scattered_xs{0, 300, 700, 100, 500, 200, 600, 400};

// `xs` are the spawn points in map order, `occupied_xs` the places of living players, and `x` the
// expected choice, which has to appear in `xs`. `telefragged` lists the victims' slots.
struct RespawnCase {
    const char* name;
    std::vector<float> xs;
    std::vector<float> occupied_xs;
    std::uint64_t seed;
    float x;
    std::vector<std::uint64_t> telefragged = {};
};

void PrintTo(const RespawnCase& c, std::ostream* out) { *out << c.name; }

class RespawnPlayer : public ::testing::TestWithParam<RespawnCase> {};

// The free points are sorted from farthest to nearest, and the draw is taken modulo half their
// number, rounded down but at least 1. Eight free points give a choice of four: seed 1 draws
// 1082269761, modulo 4 that is 1, so the second farthest, 600, is taken. Three free points give a
// choice of one, so the seed has no influence.
TEST_P(RespawnPlayer, PicksAmongTheFartherHalfOfTheFree) {
    const RespawnCase& c = GetParam();
    SpawnGame game(spawns_at_x(c.xs));
    // The corpse lies on the point at x = 0 where the map has one. Being dead, and the player
    // asked for, it does not occupy that point.
    game.put_dead_at(0, {0, 0, spawn_z});
    std::uint64_t slot = 1;
    // The occupants take slots 1, 2 and so on in list order, which is why the victim in
    // single_occupied is slot 1.
    for (const float x : c.occupied_xs) game.put_at(slot++, {x, 0, spawn_z});
    game.state.random_state = c.seed;

    respawn_player(game.state, 0, game.console);

    // Looks up the expected point by its x so that the event is compared with the complete Spawn,
    // yaw included.
    const Spawn& chosen = game.state.world.spawns[static_cast<std::size_t>(
        std::ranges::find(c.xs, c.x) - c.xs.begin())];
    std::vector<GameEvent> expected;
    for (const std::uint64_t victim : c.telefragged) {
        expected.emplace_back(Frag{.killer = 0, .victim = victim, .knife = false, .telefrag = true});
    }
    // The Respawn event comes last, after the frags that cleared the place.
    expected.emplace_back(Respawn{.spawn = chosen, .slot = 0});
    EXPECT_EQ(game.state.events, expected);
    EXPECT_EQ(game.at(0).move.origin, (Vec3{c.x, 0, spawn_z}));
    EXPECT_TRUE(game.at(0).alive());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RespawnPlayer,
    ::testing::Values(
        // Eight free: r mod 4 over the four farthest.
        RespawnCase{"eight_free_seed_1", scattered_xs, {}, 1, 600},
        RespawnCase{"eight_free_seed_2", scattered_xs, {}, 2, 500},
        RespawnCase{"eight_free_seed_3", scattered_xs, {}, 3, 400},
        RespawnCase{"eight_free_seed_4", scattered_xs, {}, 4, 700},
        // Three free: always the farthest of them.
        RespawnCase{"three_free_seed_1", scattered_xs, {700, 600, 500, 300, 200}, 1, 400},
        RespawnCase{"three_free_seed_2", scattered_xs, {700, 600, 500, 300, 200}, 2, 400},
        // One spawn point: that one, whoever stands on it.
        RespawnCase{"single_free", {300}, {}, 3, 300},
        RespawnCase{"single_occupied", {300}, {300}, 4, 300, {1}},
        // Equal distances keep map order (300, -300, -200, 200): r mod 2
        // over the first two.
        RespawnCase{"equal_distances_seed_1", {-200, 300, 200, -300}, {}, 1, -300},
        RespawnCase{"equal_distances_seed_2", {-200, 300, 200, -300}, {}, 2, 300}),
    [](const ::testing::TestParamInfo<RespawnCase>& item) { return item.param.name; });

// The unchanged random state shows that the slot is checked before anything is drawn.
TEST(RespawnPlayer, EmptySlotDoesNothing) {
    SpawnGame game(spawns_at_x({300}));
    game.state.random_state = 5;
    respawn_player(game.state, 4, game.console);
    EXPECT_TRUE(game.state.events.empty());
    EXPECT_EQ(game.state.random_state, 5u);
}

// Unlike respawn_player, this draws from all the free points whatever their distance, and leaves
// the event list empty. Player 0 occupies 100, so seven points remain and index 6 is 700.
TEST(RespawnAtRandom, PicksThenPlacesWithoutARespawnEvent) {
    SpawnGame game(spawns_at_x({0, 100, 200, 300, 400, 500, 600, 700}));
    game.put_at(0, {100, 0, spawn_z});
    game.put_dead_at(1, {-900, 0, spawn_z});
    game.state.random_state = 1;  // r mod 7 = 6
    const std::optional<Spawn> used = respawn_at_random(game.state, 1, game.console);
    ASSERT_TRUE(used.has_value());
    EXPECT_EQ(used->origin.x, 700.0f);
    EXPECT_EQ(game.at(1).move.origin, (Vec3{700, 0, spawn_z}));
    EXPECT_TRUE(game.state.events.empty());
    EXPECT_EQ(respawn_at_random(game.state, 6, game.console), std::nullopt);
}

// load_checkpoint

TEST(LoadCheckpoint, RestoresTheSavedStateAgainAndAgain) {
    SpawnGame game(spawns_at_x({300}));
    Player& loading = game.put_at(0, {10, 20, 30});
    MoveState saved;
    saved.origin = {-50, 60, 70};
    saved.velocity = {1, 2, 3};
    saved.crouched = true;
    saved.teleport_count = 200;
    saved.noclip = false;
    // The saved count of 200 and noclip set to false differ from the live values on purpose, to
    // show which side wins for each field.
    loading.checkpoint = Checkpoint{.state = saved, .yaw = 45, .pitch = -10};
    loading.move.teleport_count = 9;
    loading.move.noclip = true;

    EXPECT_EQ(load_checkpoint(game.state, 0), (CheckpointView{.yaw = 45, .pitch = -10}));
    MoveState expected = saved;
    // The teleport count goes on from the live 9, not from the saved 200, and noclip keeps its
    // live value. The other movement fields come from the checkpoint.
    expected.teleport_count = 10;
    expected.noclip = true;
    EXPECT_EQ(game.at(0).move, expected);

    // Moving away and loading again shows that the checkpoint is not used up; the count rises once
    // more, to 11.
    game.at(0).move.origin = {0, 0, 0};
    EXPECT_EQ(load_checkpoint(game.state, 0), (CheckpointView{.yaw = 45, .pitch = -10}));
    expected.teleport_count = 11;
    EXPECT_EQ(game.at(0).move, expected);
    EXPECT_TRUE(game.at(0).checkpoint.has_value());
}

TEST(LoadCheckpoint, NothingForTheDeadTheUnsavedOrAnEmptySlot) {
    SpawnGame game(spawns_at_x({300}));
    game.put_at(0, {10, 20, 30});
    // This player has a checkpoint, so being dead is the only thing that stops the load.
    game.put_dead_at(1, {10, 20, 30}).checkpoint = Checkpoint{};
    EXPECT_EQ(load_checkpoint(game.state, 0), std::nullopt);
    EXPECT_EQ(load_checkpoint(game.state, 1), std::nullopt);
    EXPECT_EQ(load_checkpoint(game.state, 5), std::nullopt);
    EXPECT_EQ(game.at(1).move.origin, (Vec3{10, 20, 30}));
}

// Maps without spawn points

bool box_clear(const World& world, const Vec3& origin) {
    // A trace whose start and end are the same moves nothing and only tells whether the standing
    // player box already overlaps solid at that place.
    return !world.trace(origin, origin, player_mins, player_maxs_standing).start_solid;
}

TEST(NoSpawnPoints, FallbackIsTheOriginWhenItIsClear) {
    // The only brush ends at z = -100, far below the player box, so the origin can be used as it
    // is.
    const World open = World::build("open", {Brush::from_box({-64, -64, -200}, {64, 64, -100})}, {}, {}, {}, {})
                           .value();
    const Spawn spawn = fallback_spawn(open);
    EXPECT_EQ(spawn.origin, (Vec3{0, 0, 0}));
    EXPECT_EQ(spawn.yaw, 0.0f);
}

// The floor's top is at z = 100 and the box reaches 24 below the origin, so 124 is the lowest
// height that can be clear. The climb goes in steps of 8, so the result lies below 132, and the
// place one step lower must still be solid.
TEST(NoSpawnPoints, FallbackRisesOutOfAFloorCoveringTheOrigin) {
    const World thick =
        World::build("thick", {Brush::from_box({-1088, -1088, -64}, {1088, 1088, 100})}, {}, {}, {}, {}).value();
    const Spawn spawn = fallback_spawn(thick);
    EXPECT_EQ(spawn.origin.x, 0.0f);
    EXPECT_EQ(spawn.origin.y, 0.0f);
    EXPECT_TRUE(box_clear(thick, spawn.origin));
    // The lowest clear height of the climb, less than one step above the floor.
    EXPECT_FALSE(box_clear(thick, spawn.origin - Vec3{0, 0, 8}));
    EXPECT_GE(spawn.origin.z, 124.0f);
    EXPECT_LT(spawn.origin.z, 132.0f);
}

TEST(NoSpawnPoints, OneLineNamesTheMap) {
    SpawnGame game({});
    game.state.world.name = "am_lavactf";
    EXPECT_EQ(missing_spawns_line(game.state.world),
              "map am_lavactf has no spawn points; players are placed at its origin");
    // A world with even one spawn point gives no line at all.
    EXPECT_EQ(missing_spawns_line(floor_world(spawns_at_x({0}))), std::nullopt);
}

TEST(NoSpawnPoints, JoiningAndRespawningUseTheFallback) {
    SpawnGame game({});
    EXPECT_TRUE(free_spawn_points(game.state, 0).empty());
    const Spawn fallback = fallback_spawn(game.state.world);
    // This floor ends at z = 0 and the player box would reach into it at the origin, so the
    // fallback has to rise here too.
    EXPECT_TRUE(box_clear(game.state.world, fallback.origin));

    game.put_player(0);
    EXPECT_EQ(respawn_at_random(game.state, 0, game.console)->origin, fallback.origin);
    game.put_dead_at(1, {400, 0, spawn_z});
    respawn_player(game.state, 1, game.console);
    // Player 0 already stands on the fallback when player 1 arrives, so other events may come
    // first. Only the last one, the Respawn, is compared.
    ASSERT_FALSE(game.state.events.empty());
    EXPECT_EQ(game.state.events.back(), (GameEvent{Respawn{.spawn = fallback, .slot = 1}}));
    EXPECT_EQ(game.at(1).move.origin, fallback.origin);
}

TEST(NoSpawnPoints, RealMapWithoutSpawnPoints) {
    constexpr const char* pk3 = "pak6-patch088.pk3";
    // The map comes from the game's own data, which may not be installed; the test is then skipped
    // instead of failing.
    if (!testing::game_pk3(pk3)) GTEST_SKIP() << testing::missing_game_data(pk3);
    const std::optional<std::vector<std::uint8_t>> bytes = testing::game_data_map_bytes(pk3, "am_lavactf");
    ASSERT_TRUE(bytes.has_value());
    std::expected<World, MapError> world = load_bsp("am_lavactf", *bytes);
    ASSERT_TRUE(world) << map_error_text(world.error());
    // The rest means something only if this map really has no spawn points, so that is settled
    // first.
    ASSERT_TRUE(world->spawns.empty());

    SpawnGame game({});
    game.state.world = std::move(*world);
    EXPECT_EQ(missing_spawns_line(game.state.world),
              "map am_lavactf has no spawn points; players are placed at its origin");
    game.put_player(0);
    const std::optional<Spawn> joined = respawn_at_random(game.state, 0, game.console);
    ASSERT_TRUE(joined.has_value());
    EXPECT_TRUE(box_clear(game.state.world, joined->origin));
    // It stands just above the floor that covers the origin (72 units up).
    const TraceResult fall = game.state.world.trace(joined->origin, joined->origin - Vec3{0, 0, 1000}, player_mins,
                                                    player_maxs_standing);
    // The trace covers 1000 units, so its fraction times 1000 is the distance fallen: less than
    // one 8 unit step of the climb.
    EXPECT_LT(fall.fraction * 1000, 8.0f);
    EXPECT_EQ(joined->origin.x, 0.0f);
    EXPECT_EQ(joined->origin.y, 0.0f);

    // Setting the death time is enough to make the player dead where they stand. The fallback
    // depends on the world alone, so the respawn ends at the same origin.
    game.at(0).death_time = GameTime{};
    respawn_player(game.state, 0, game.console);
    EXPECT_TRUE(game.at(0).alive());
    EXPECT_EQ(game.at(0).move.origin, joined->origin);
}

}  // namespace
}  // namespace varlo
