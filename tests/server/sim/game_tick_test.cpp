/*
 * Checks how a game starts, takes in and drops players, changes its map and advances tick by tick.
 * A test builds a GameFixture, or a struct derived from it, writes the clock, player fields and
 * cvars straight into its state, calls the simulation and reads back the state and the events
 * added to it. Boundary times depend on one order: forced respawns and fight time-outs look at the
 * clock as it stood before the tick, while the position history is stamped with the clock after
 * it.
 */
#include "server/sim/game_tick.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.hpp"
#include "server/sim/spawns.hpp"
#include "world/square.hpp"

namespace varlo {
namespace {

using std::chrono::milliseconds;

// Many expected numbers below are built on this length: 12996 is one tick short of 13000, and 250
// ticks make one second. Changing it means working those out again.
constexpr std::chrono::nanoseconds tick = milliseconds(4);

// The one brush is a slab whose top lies at z = 0, so spawn origins need a z above that. An empty
// spawn list is allowed and gives the map without spawn points; a failed build surfaces at
// value().
World flat_world(std::string name, std::vector<Spawn> spawns) {
    std::vector<Brush> brushes{Brush::from_box({-1088, -1088, -64}, {1088, 1088, 0})};
    return World::build(std::move(name), std::move(brushes), std::move(spawns), {}, {}, {}).value();
}

// Compares the origins exactly, without a tolerance, so it holds only while placing a player
// leaves the spawn's coordinates untouched.
bool is_spawn_point(const World& world, const Vec3& origin) {
    for (const Spawn& spawn : world.spawns) {
        if (spawn.origin == origin) return true;
    }
    return false;
}

// The remainder is taken before the multiplication, so the product is at most 999,000,000 and fits
// 32 bits. For example, 7500 gives 7 s and 500,000,000 ns.
GameTime at_ms(std::uint64_t ms) {
    return {.seconds = ms / 1000, .nanoseconds = static_cast<std::uint32_t>(ms % 1000 * 1'000'000)};
}

// Picks out one kind of event and keeps the order of the rest of the list, so tests can count
// fight results without caring which other events a call added.
std::vector<FightResult> fight_results(const std::vector<GameEvent>& events) {
    std::vector<FightResult> results;
    for (const GameEvent& event : events) {
        if (const auto* result = std::get_if<FightResult>(&event)) results.push_back(*result);
    }
    return results;
}

// start_game

TEST(StartGame, TellsOnceAboutAMapWithoutSpawnPoints) {
    GameFixture fixture;
    GameStart bare = start_game(flat_world("bare", {}), fixture.cvars,
                                std::chrono::system_clock::time_point{std::chrono::seconds(1)});
    EXPECT_EQ(bare.log_line, "map bare has no spawn points; players are placed at its origin");
    EXPECT_EQ(bare.state.world.name, "bare");
    // The equality ties the start time passed above to the fixture: both must lead to the same
    // random state.
    EXPECT_EQ(bare.state.random_state, fixture.state.random_state);

    GameStart square = start_game(square_world(), fixture.cvars,
                                  std::chrono::system_clock::time_point{std::chrono::seconds(1)});
    EXPECT_EQ(square.log_line, std::nullopt);
}

// add_player and remove_player

TEST(AddPlayer, GrowsThePlayersAndPlacesAFreshPlayerAtASpawnPoint) {
    GameFixture game;
    game.state.clock = at_ms(7500);
    const Spawn spawn = add_player(game.state, 5, game.console);
    // Joining slot 5 of an empty game has to grow the vector to 6, leaving slots 0 to 4 as empty
    // optionals.
    ASSERT_EQ(game.state.players.size(), 6u);
    EXPECT_EQ(occupied_player_slots(game.state), (std::vector<std::uint64_t>{5}));
    const Player& joined = game.at(5);
    EXPECT_TRUE(is_spawn_point(game.state.world, spawn.origin));
    EXPECT_EQ(joined.move.origin, spawn.origin);
    EXPECT_EQ(joined.join_time, at_ms(7500));
    EXPECT_EQ(joined.health, 100);
    EXPECT_TRUE(joined.alive());
    EXPECT_TRUE(game.state.events.empty());
}

TEST(AddPlayer, AnOccupiedSlotStartsAgainFromZero) {
    GameFixture game;
    add_player(game.state, 0, game.console);
    // This reference is not used again after the second add_player; the new player is fetched
    // afresh through at().
    Player& old = game.at(0);
    old.frags = 9;
    old.lg_shots = 40;
    old.command_time_us = 123456;
    old.last_cmd_number = 77;
    game.state.clock = at_ms(3000);
    add_player(game.state, 0, game.console);
    const Player& fresh = game.at(0);
    EXPECT_EQ(fresh.frags, 0u);
    EXPECT_EQ(fresh.lg_shots, 0u);
    EXPECT_EQ(fresh.command_time_us, 0u);
    EXPECT_EQ(fresh.last_cmd_number, 0u);
    EXPECT_EQ(fresh.join_time, at_ms(3000));
}

// Each new origin is compared with all earlier ones, so the fixture's map needs at least eight
// distinct spawn origins.
TEST(AddPlayer, PlayersTakeDifferentSpawnPoints) {
    GameFixture game;
    std::vector<Vec3> taken;
    for (std::uint64_t slot = 0; slot < 8; ++slot) {
        const Spawn spawn = add_player(game.state, slot, game.console);
        for (const Vec3& other : taken) EXPECT_NE(other, spawn.origin) << "slot " << slot;
        taken.push_back(spawn.origin);
    }
    EXPECT_TRUE(game.state.events.empty());  // nobody telefragged
}

TEST(RemovePlayer, EndsTheFightAsLostAndEmptiesTheSlotButKeepsTheBody) {
    GameFixture game;
    game.put_player(0);
    game.put_player(1);
    // A fight is stored on both sides, each player holding the other's slot, so removing one
    // player has to clear the other's side too.
    game.at(0).fight = 1;
    game.at(1).fight = 0;
    game.state.bodies.push_back({.death_time = {}, .slot = 1, .position = {1, 2, 3}});
    remove_player(game.state, 1);
    EXPECT_FALSE(game.state.players[1].has_value());
    EXPECT_EQ(game.state.players.size(), 2u);
    EXPECT_EQ(game.state.bodies.size(), 1u);
    const std::vector<FightResult> results = fight_results(game.state.events);
    ASSERT_EQ(results.size(), 1u);
    // The single result is told from the leaving player's side as a loss; the one who stays gets
    // the win in last_fight_result instead of a second event.
    EXPECT_EQ(results[0].a, 1u);
    EXPECT_EQ(results[0].result, fight_result_lost);
    EXPECT_FALSE(game.at(0).in_fight());
    EXPECT_EQ(game.at(0).last_fight_result, fight_result_won);

    // Neither call may change the vector: an emptied slot stays in place, and slot 9 must not be
    // indexed or grown into.
    remove_player(game.state, 1);  // empty already
    remove_player(game.state, 9);  // past the end
    EXPECT_EQ(game.state.players.size(), 2u);
}

// install_world

struct MapChangeGame : GameFixture {
    // Leaves slots 1, 3 and 4 occupied, with 4 dead, and something in each store that a map change
    // has to deal with: a checkpoint, a body, a gone body and the position history.
    MapChangeGame() {
        for (const std::uint64_t slot : {1u, 3u, 4u}) add_player(state, slot, console);
        // Adding slot 4 made the size 5, so this adds an empty slot at the end, next to the gaps
        // at 0 and 2.
        state.players.resize(6);
        at(3).checkpoint = Checkpoint{};
        at(4).health = 0;
        at(4).death_time = state.clock;
        at(4).move.locked = true;
        state.bodies.push_back({.death_time = {}, .slot = 1, .position = {5, 5, 5}});
        state.gone_bodies.push_back({.slot = 1, .position = {6, 6, 6}});
        // Comes last because these ticks run the whole simulation. They see the clock 0, 4 and 8
        // ms after the death, too soon for a forced respawn, so slot 4 is still dead when a test
        // begins.
        record_some_history();
    }

    void record_some_history() {
        for (int i = 0; i < 3; ++i) game_tick(state, tick, console);
    }
};

TEST(ChangeMap, PlacesEveryPlayerInSlotOrderOnTheNewMap) {
    MapChangeGame game;
    // Exactly as many spawn points as players: the check for distinct origins passes only if each
    // point is used once.
    const std::vector<Spawn> spawns{{.origin = {-500, 0, 25}, .yaw = 0},
                                    {.origin = {0, 0, 25}, .yaw = 90},
                                    {.origin = {500, 0, 25}, .yaw = 180}};
    const MapChange change = install_world(game.state, flat_world("three", spawns), game.console);
    EXPECT_EQ(change.log_line, std::nullopt);
    // Has to stop the test on failure, because the loop below indexes a list of three expected
    // slots.
    ASSERT_EQ(change.placed.size(), 3u);
    std::vector<Vec3> used;
    for (std::size_t i = 0; i < change.placed.size(); ++i) {
        const PlacedPlayer& placed = change.placed[i];
        EXPECT_EQ(placed.slot, (std::vector<std::uint64_t>{1, 3, 4})[i]);
        EXPECT_TRUE(is_spawn_point(game.state.world, placed.spawn.origin));
        EXPECT_EQ(game.at(placed.slot).move.origin, placed.spawn.origin);
        for (const Vec3& other : used) EXPECT_NE(other, placed.spawn.origin);
        used.push_back(placed.spawn.origin);
    }
    EXPECT_TRUE(game.at(4).alive());  // the dead come back too
    EXPECT_EQ(game.state.world.name, "three");
    EXPECT_TRUE(game.state.antilag_history.entries.empty());
    EXPECT_TRUE(game.state.gone_bodies.empty());
    EXPECT_TRUE(game.state.bodies.empty());  // the dead player's corpse went with the old map
    EXPECT_FALSE(game.at(3).checkpoint.has_value());
    EXPECT_EQ(occupied_player_slots(game.state), (std::vector<std::uint64_t>{1, 3, 4}));
}

// With nowhere to place anyone, the dead stay dead and the bodies stay. What refers to the old
// map's past, namely the history, gone bodies and checkpoints, is still dropped.
TEST(ChangeMap, AMapWithoutSpawnPointsKeepsEveryoneWhereItStood) {
    MapChangeGame game;
    // Copied by value, since install_world works on the same player this is read from.
    const Vec3 stood = game.at(3).move.origin;
    const std::size_t bodies = game.state.bodies.size();
    const MapChange change = install_world(game.state, flat_world("bare", {}), game.console);
    EXPECT_TRUE(change.placed.empty());
    EXPECT_EQ(change.log_line, "map bare has no spawn points; players are placed at its origin");
    EXPECT_EQ(game.at(3).move.origin, stood);
    EXPECT_FALSE(game.at(4).alive());
    EXPECT_TRUE(game.state.antilag_history.entries.empty());
    EXPECT_TRUE(game.state.gone_bodies.empty());
    EXPECT_FALSE(game.at(3).checkpoint.has_value());
    EXPECT_EQ(game.state.bodies.size(), bodies);
    EXPECT_EQ(occupied_player_slots(game.state), (std::vector<std::uint64_t>{1, 3, 4}));
}

// game_tick: the clock and the history

TEST(GameTick, CountsTicksAndMovesTheClockOn) {
    GameFixture game;
    game.state.clock = {.seconds = 2, .nanoseconds = 999'000'000};
    game_tick(game.state, tick, game.console);
    EXPECT_EQ(game.state.tick_count, 1u);
    EXPECT_EQ(game.state.clock, (GameTime{.seconds = 3, .nanoseconds = 3'000'000}));
    // Three times 333,333,333 ns is 999,999,999 ns; added to 3.003 s that gives 4.002999999 s.
    // Rounding to milliseconds or microseconds on the way would show here.
    for (int i = 0; i < 3; ++i) game_tick(game.state, std::chrono::nanoseconds(333'333'333), game.console);
    EXPECT_EQ(game.state.tick_count, 4u);
    EXPECT_EQ(game.state.clock, (GameTime{.seconds = 4, .nanoseconds = 2'999'999}));
}

TEST(GameTick, RecordsThePlayersAfterTheClockMovedKeepingAThousandTicks) {
    GameFixture game;
    game.put_player(2).move.origin = {10, 20, 30};
    game_tick(game.state, tick, game.console);
    ASSERT_EQ(game.state.antilag_history.entries.size(), 1u);
    const AntilagEntry& entry = game.state.antilag_history.entries.front();
    // The clock started at zero, so 4000 µs shows that the entry was stamped after the clock
    // moved.
    EXPECT_EQ(entry.time_us, 4000u);
    ASSERT_EQ(entry.positions.size(), 1u);
    EXPECT_EQ(entry.positions[0].slot, 2u);
    EXPECT_EQ(entry.positions[0].position, (Vec3{10, 20, 30}));

    for (int i = 0; i < 1100; ++i) game_tick(game.state, tick, game.console);
    EXPECT_EQ(game.state.antilag_history.entries.size(), 1000u);
    EXPECT_EQ(game.state.antilag_history.entries.back().time_us, 1101u * 4000u);
    // After 1101 ticks the newest 1000 entries remain, so the oldest is from tick 1101 - 1000 + 1
    // = 102.
    EXPECT_EQ(game.state.antilag_history.entries.front().time_us, 102u * 4000u);
}

// game_tick: forced respawns

struct RespawnCase {
    const char* name;
    // Text, because it is handed to the cvar as it is; fractions such as "0.5" must work.
    const char* force_respawn;  // seconds
    std::uint64_t death_ms;
    // The wait is measured against this value, not the one after the tick: 12996 becomes 13000
    // during the tick and still must not respawn.
    std::uint64_t clock_ms;  // before the tick
    bool respawns;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const RespawnCase& c, std::ostream* out) { *out << c.name; }

class ForcedRespawn : public ::testing::TestWithParam<RespawnCase> {};

TEST_P(ForcedRespawn, TheDeadComeBackOnceTheWaitIsOver) {
    const RespawnCase& c = GetParam();
    GameFixture game;
    game.set("g_forcerespawn", c.force_respawn);
    Player& dead = game.put_player(1, 0);
    dead.death_time = at_ms(c.death_ms);
    dead.move.locked = true;
    game.state.clock = at_ms(c.clock_ms);
    game_tick(game.state, tick, game.console);
    EXPECT_EQ(game.at(1).alive(), c.respawns);
    // A respawn adds exactly one event, and a tick that leaves the player dead adds none.
    EXPECT_EQ(game.state.events.size(), c.respawns ? 1u : 0u);
}

// The wait is inclusive: 13000 - 10000 equals 3 s and respawns. With a wait of 0 the player
// returns even when the clock still equals the death time. The names become test names, so they
// keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ForcedRespawn,
                         ::testing::Values(RespawnCase{"just_before", "3", 10000, 12996, false},
                                           RespawnCase{"at_the_time", "3", 10000, 13000, true},
                                           RespawnCase{"fractional_seconds", "0.5", 10000, 10500, true},
                                           RespawnCase{"fractional_just_before", "0.5", 10000, 10496, false},
                                           RespawnCase{"no_wait", "0", 10000, 10000, true}),
                         [](const auto& item) { return std::string(item.param.name); });

TEST(ForcedRespawn, RunsOverTicksAtTheFirstTickPastTheWait) {
    GameFixture game;
    game.set("g_forcerespawn", "3");
    game.put_player(0);
    Player& dead = game.put_player(1, 0);
    dead.death_time = at_ms(10000);
    dead.move.locked = true;
    game.state.clock = at_ms(10000);
    std::optional<GameTime> respawned_before;
    // The respawn is due in the 751st tick, 750 ticks of 4 ms after the death. The limit of 1000
    // ends the loop if it never comes, and the empty optional then fails the check.
    for (int i = 0; i < 1000 && !respawned_before; ++i) {
        const GameTime before = game.state.clock;
        game_tick(game.state, tick, game.console);
        if (game.at(1).alive()) respawned_before = before;
    }
    EXPECT_EQ(respawned_before, at_ms(13000));
    // One event in all also shows that the living player in slot 0 was not respawned.
    ASSERT_EQ(game.state.events.size(), 1u);
    EXPECT_EQ(std::get<Respawn>(game.state.events[0]).slot, 1u);
}

// game_tick: fight time-outs

struct FightGame : GameFixture {
    // Slots 0 and 2 fight each other, while slot 1 between them stays out of it, so opponents
    // cannot be mistaken for neighbours.
    FightGame() {
        set("g_fightlock", "1");
        put_player(0);
        put_player(1);
        put_player(2);
        at(0).fight = 2;
        at(2).fight = 0;
    }
};

TEST(FightTimeOut, EndsTheFightOnceBothStoppedAttackingForTheLockTime) {
    FightGame game;
    game.at(0).last_attack_time = at_ms(9000);
    game.at(2).last_attack_time = at_ms(10000);
    // The later of the two attacks counts. At 11996 slot 0 has been quiet for 2996 ms but slot 2
    // for only 1996, so the fight holds; at 12000 slot 2 reaches 2000 and it ends.
    game.state.clock = at_ms(11996);
    game_tick(game.state, tick, game.console);
    EXPECT_TRUE(game.at(0).in_fight());
    game_tick(game.state, tick, game.console);  // at 12.000 s before advancing
    EXPECT_FALSE(game.at(0).in_fight());
    EXPECT_FALSE(game.at(2).in_fight());
    const std::vector<FightResult> results = fight_results(game.state.events);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].a, 0u);  // told from the lower slot's side
    EXPECT_EQ(results[0].b, 2u);
    EXPECT_EQ(results[0].result, fight_result_server);
    EXPECT_EQ(game.at(0).last_fight_result, fight_result_server);
    EXPECT_EQ(game.at(2).last_fight_result, fight_result_server);
}

TEST(FightTimeOut, SwitchingTheLockOffEndsEveryFightAtTheNextTick) {
    FightGame game;
    // Slot 2 has no attack time, so this one recent attack is what holds the fight. The next tick
    // starts at 10004, far from a time-out, which leaves the switched-off lock as the cause of the
    // ending.
    game.at(0).last_attack_time = at_ms(10000);
    game.state.clock = at_ms(10000);
    game_tick(game.state, tick, game.console);
    EXPECT_TRUE(game.at(0).in_fight());
    game.set("g_fightlock", "0");
    game_tick(game.state, tick, game.console);
    const std::vector<FightResult> results = fight_results(game.state.events);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, fight_result_server);
    EXPECT_EQ(game.at(0).last_fight_result, fight_result_server);
    EXPECT_EQ(game.at(2).last_fight_result, fight_result_server);
}

TEST(FightTimeOut, NoAttackTimeCountsAsTheStartOfTheGame) {
    FightGame game;
    // A missing attack time acts as time zero: 1996 ms is still inside the two seconds, and the
    // next tick starts at 2000 and ends the fight.
    game.state.clock = at_ms(1996);
    game_tick(game.state, tick, game.console);
    EXPECT_TRUE(game.at(0).in_fight());
    game_tick(game.state, tick, game.console);
    EXPECT_FALSE(game.at(0).in_fight());
}

// game_tick: lag

struct LagGame : GameFixture {
    LagGame() {
        put_player(0);
        // Starting at one second leaves room for negative leads: the largest, -100000 µs, still
        // gives a command time above zero, which the unsigned field needs.
        state.clock = at_ms(1000);
    }

    // One tick, with the player's commands covering the game time after it
    // plus the lead (negative: behind).
    std::uint32_t tick_with_lead(std::int64_t lead_us) {
        // The 4000 is one tick in microseconds and must match tick. The sum is signed so that a
        // negative lead can be added before the cast back.
        const std::int64_t after_us = static_cast<std::int64_t>(game_time_us(state.clock)) + 4000;
        at(0).command_time_us = static_cast<std::uint64_t>(after_us + lead_us);
        game_tick(state, tick, console);
        return at(0).lag_us;
    }
};

TEST(Lag, StaysZeroForAnEvenCommandStream) {
    LagGame game;
    for (int i = 0; i < 500; ++i) EXPECT_EQ(game.tick_with_lead(20000), 0u);
}

// The first call sets a peak lead of 20000. One tick lowers it by 4 µs to 19996, and 19996 -
// (-10000) = 29996. Another 250 ticks take off 1000 more.
TEST(Lag, FallingBehindTheEarlierLeadShowsAtOnceAndShrinksByAMillisecondPerSecond) {
    LagGame game;
    game.tick_with_lead(20000);
    EXPECT_EQ(game.tick_with_lead(-10000), 29996u);  // one tick of decay
    std::uint32_t lag = 0;
    for (int i = 0; i < 250; ++i) lag = game.tick_with_lead(-10000);  // one second more
    EXPECT_EQ(lag, 28996u);
}

TEST(Lag, NeverExceedsFiftyMilliseconds) {
    LagGame game;
    game.tick_with_lead(100000);
    // The gap to the decayed peak is 199996 µs, which is cut to 50000.
    EXPECT_EQ(game.tick_with_lead(-100000), 50000u);
}

TEST(Lag, CommandTimeNotYetSteppedDoesNotCountAsAhead) {
    LagGame game;
    // Time waiting to be stepped is taken off the lead: 0 - 3000 = -3000. Against a peak of 0 - 4
    // = -4 that makes a lag of 2996.
    game.at(0).move.step_time_us = 3000;
    game.at(0).ahead_peak_us = 0;
    game.tick_with_lead(0);  // ahead -3000 against a peak of 0 less the decay
    EXPECT_EQ(game.at(0).lag_us, 2996u);
}

// Comparisons with NaN are false, so a plain maximum could keep the NaN for good. The peak must
// restart from the current lead, which makes the lag zero.
TEST(Lag, APeakThatIsNotANumberTakesTheCurrentLead) {
    LagGame game;
    game.at(0).ahead_peak_us = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(game.tick_with_lead(-5000), 0u);
    EXPECT_DOUBLE_EQ(game.at(0).ahead_peak_us, -5000);
}

}  // namespace
}  // namespace varlo
