/*
 * Checks the plain helpers around the game state: its starting values, the random generator,
 * player lookup by slot, the lists of events and gone bodies that a take empties, game time and
 * the lightning gun accuracy window. The tests write the fields they need directly, so they depend
 * on no earlier tick.
 */
#include "server/sim/game_state.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.hpp"

namespace varlo {
namespace {

using std::chrono::nanoseconds;
using std::chrono::system_clock;

TEST(GameState, StartsEmptyAtClockZeroInLgduelNotYetApplied) {
    GameFixture game;
    const GameState& state = game.state;
    EXPECT_EQ(state.world.name, "square");
    EXPECT_TRUE(state.players.empty());
    EXPECT_TRUE(state.events.empty());
    EXPECT_TRUE(state.bodies.empty());
    EXPECT_TRUE(state.gone_bodies.empty());
    EXPECT_TRUE(state.antilag_history.entries.empty());
    EXPECT_EQ(state.clock, GameTime{});
    EXPECT_EQ(state.tick_count, 0u);
    EXPECT_EQ(state.preset.name, "lgduel");
    EXPECT_FALSE(state.preset_applied);
    // The seed rule tested below gives this for a start time one second after 1970: 1'000'000'000
    // ns plus 1.
    EXPECT_EQ(state.random_state, 1'000'000'001u);
    EXPECT_EQ(state.cvars.rules.knife_combo_time, game.cvars.rules.knife_combo_time);
    EXPECT_EQ(state.cvars.move.knife_edgebug, game.cvars.move.knife_edgebug);
    EXPECT_EQ(state.cvars.tickrate, game.cvars.tickrate);
    EXPECT_EQ(state.cvars.antilag_maxms, game.cvars.antilag_maxms);
    EXPECT_EQ(state.cvars.netmode, game.cvars.netmode);
    EXPECT_EQ(state.cvars.maxunlag, game.cvars.maxunlag);
    EXPECT_EQ(state.cvars.ranked, game.cvars.ranked);
    EXPECT_EQ(state.cvars.mode, game.cvars.mode);
    EXPECT_EQ(game.console[state.cvars.mode].name, "g_mode");
}

// Times before 1970 count as 0, and adding 1 keeps the seed from being 0. xorshift needs that:
// from a state of 0 each shift and xor gives 0 again.
TEST(GameState, SeedIsNanosecondsSince1970PlusOne) {
    EXPECT_EQ(game_random_seed(system_clock::time_point{}), 1u);
    EXPECT_EQ(game_random_seed(system_clock::time_point{nanoseconds(41)}), 42u);
    EXPECT_EQ(game_random_seed(system_clock::time_point{nanoseconds(-5)}), 1u);
    EXPECT_EQ(game_random_seed(system_clock::time_point{std::chrono::seconds(-100)}), 1u);
}

// Traced from 1 with the shifts 13 left, 7 right and 17 left: 1 becomes 8193, then 8257, then
// 1082269761. The number returned is also the new state, so the second call goes on from there.
TEST(GameState, NextRandomIsXorshift64) {
    GameFixture game;
    game.state.random_state = 1;
    EXPECT_EQ(next_random(game.state), 1082269761u);
    EXPECT_EQ(game.state.random_state, 1082269761u);
    EXPECT_EQ(next_random(game.state), 1152992998833853505u);
    EXPECT_EQ(game.state.random_state, 1152992998833853505u);
}

TEST(GameState, PlayersBySlot) {
    GameFixture game;
    EXPECT_EQ(player(game.state, 0), nullptr);
    // Filling slot 5 first makes a list of six with gaps, so the occupied slots come back by
    // position and not by the order of joining.
    game.put_player(5);
    game.put_player(2);
    EXPECT_EQ(game.state.players.size(), 6u);
    EXPECT_EQ(occupied_player_slots(game.state), (std::vector<std::uint64_t>{2, 5}));
    EXPECT_EQ(player(game.state, 5), &game.at(5));
    EXPECT_EQ(player(game.state, 3), nullptr);
    EXPECT_EQ(player(game.state, 6), nullptr);
    // The largest slot number would wrap to 0 if a bounds check added 1 to it.
    EXPECT_EQ(player(game.state, UINT64_MAX), nullptr);
    const GameState& read_only = game.state;
    EXPECT_EQ(player(read_only, 2), &game.at(2));
    EXPECT_EQ(player(read_only, 4), nullptr);
}

TEST(GameState, TakingEventsAndGoneBodiesEmptiesTheLists) {
    GameFixture game;
    game.state.events.emplace_back(Frag{.killer = 1, .victim = 2, .knife = false, .telefrag = true});
    game.state.events.emplace_back(Respawn{.spawn = {.origin = {1, 2, 3}, .yaw = 90}, .slot = 2});
    game.state.gone_bodies.push_back({.slot = 4, .position = {5, 6, 7}});
    // Taking hands the list to the caller and leaves an empty one behind, so each event is
    // delivered once.
    const std::vector<GameEvent> events = take_events(game.state);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], GameEvent(Frag{.killer = 1, .victim = 2, .knife = false, .telefrag = true}));
    EXPECT_EQ(events[1], GameEvent(Respawn{.spawn = {.origin = {1, 2, 3}, .yaw = 90}, .slot = 2}));
    EXPECT_TRUE(game.state.events.empty());
    EXPECT_TRUE(take_events(game.state).empty());
    EXPECT_EQ(take_gone_bodies(game.state), (std::vector<GoneBody>{{.slot = 4, .position = {5, 6, 7}}}));
    EXPECT_TRUE(game.state.gone_bodies.empty());
}

TEST(GameTime, MicrosecondsDropTheSubMicrosecondPart) {
    EXPECT_EQ(game_time_us({.seconds = 0, .nanoseconds = 999}), 0u);
    // 12 s is 12'000'000 us and 345'678'999 ns is 345'678 us, with the last 999 ns cut off and not
    // rounded up.
    EXPECT_EQ(game_time_us({.seconds = 12, .nanoseconds = 345'678'999}), 12'345'678u);
    EXPECT_LT((GameTime{.seconds = 1, .nanoseconds = 999'999'999}), (GameTime{.seconds = 2, .nanoseconds = 0}));
    EXPECT_LT((GameTime{.seconds = 2, .nanoseconds = 0}), (GameTime{.seconds = 2, .nanoseconds = 1}));
}

TEST(Player, StartsWithTheInitialValues) {
    const Player fresh;
    EXPECT_FALSE(fresh.steam_id);
    EXPECT_FALSE(fresh.competitive);
    EXPECT_FALSE(fresh.rating);
    EXPECT_FALSE(fresh.view_time);
    EXPECT_EQ(fresh.last_cmd, UserCmd{});
    EXPECT_EQ(fresh.last_cmd_number, 0u);
    EXPECT_EQ(fresh.command_time_us, 0u);
    EXPECT_EQ(fresh.ahead_peak_us, 0.0);
    EXPECT_EQ(fresh.lag_us, 0u);
    EXPECT_EQ(fresh.move.ms_since_jump, 0.0f);
    EXPECT_EQ(fresh.move.ms_since_step, 0.0f);
    EXPECT_EQ(fresh.move.ms_since_jump_press, 0.0f);
    EXPECT_EQ(fresh.move.origin, Vec3{});
    EXPECT_FALSE(fresh.checkpoint);
    EXPECT_TRUE(fresh.alive());
    EXPECT_FALSE(fresh.body_gone);
    EXPECT_FALSE(fresh.godmode);
    EXPECT_EQ(fresh.reload_ms, 0.0f);
    EXPECT_EQ(fresh.knife_combo_ms, 60000.0f);
    EXPECT_FALSE(fresh.last_attack_time);
    EXPECT_EQ(fresh.knife_attacks, 0);
    EXPECT_TRUE(fresh.hit_history.empty());
    EXPECT_FALSE(fresh.in_fight());
    EXPECT_FALSE(fresh.fight_ranked);
    EXPECT_FALSE(fresh.last_opponent);
    EXPECT_FALSE(fresh.fight_end_time);
    // The same code a fight ended by the server leaves, so this field alone cannot show whether a
    // fight has taken place; last_opponent is still empty here.
    EXPECT_EQ(fresh.last_fight_result, 2);
    EXPECT_EQ(fresh.fights_ended, 0);
    EXPECT_EQ(fresh.last_fight_stats, ShotCounts{});
    EXPECT_EQ(fresh.frags, 0u);
    EXPECT_FALSE(fresh.last_hit);
}

TEST(LgAccuracy, CountsHitsAmongTheLastHundredShots) {
    Player shooter;
    // No shots means no value, which keeps this state apart from an accuracy of 0.
    EXPECT_EQ(lg_accuracy(shooter), std::nullopt);
    for (bool hit : {true, false, true, false, false, true, false}) push_hit_history(shooter, hit);
    // 3 hits in 7 shots are about 42.86 percent, cut down to 42.
    EXPECT_EQ(lg_accuracy(shooter), 42);

    Player steady;
    for (int shot = 0; shot < 50; ++shot) push_hit_history(steady, true);
    // The 100 later shots push out the 50 early hits: 25 of the last 100 hit, giving 25. If the
    // old hits still counted, 75 of 150 would give 50.
    for (int shot = 0; shot < 100; ++shot) push_hit_history(steady, shot % 4 == 0);
    EXPECT_EQ(steady.hit_history.size(), 100u);
    EXPECT_EQ(lg_accuracy(steady), 25);

    Player perfect;
    push_hit_history(perfect, true);
    EXPECT_EQ(lg_accuracy(perfect), 100);
    push_hit_history(perfect, false);
    EXPECT_EQ(lg_accuracy(perfect), 50);
}

}  // namespace
}  // namespace varlo
