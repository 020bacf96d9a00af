/*
 * Drives a game from map load through joins, leaves and map changes to the regular tick. A tick
 * first collects the slots that are due, by the clock as the last tick left it, and only then acts
 * on them. After that it moves the clock, measures each player's lag against the new time and
 * records the antilag history. Joining and map changes share one path: pick_spawn_point, then
 * spawn_player.
 */
#include "server/sim/game_tick.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/numeric.hpp"
#include "server/sim/antilag.hpp"
#include "server/sim/fights.hpp"
#include "server/sim/spawns.hpp"
#include "server/sim/cvar_records.hpp"

namespace varlo {

namespace {

// Gives zero instead of nothing when `earlier` lies ahead of the clock, so callers can do plain
// arithmetic on it.
GameTime time_since(const GameTime& earlier, const GameTime& clock) {
    return game_time_between(earlier, clock).value_or(GameTime{});
}

std::vector<std::uint64_t> slots_to_respawn(const GameState& state, const GameRules& rules) {
    const GameTime wait = game_time_from_ms(rules.force_respawn_ms);
    std::vector<std::uint64_t> slots;
    for (const std::uint64_t slot : occupied_player_slots(state)) {
        const Player& dead = *player(state, slot);
        if (!dead.death_time) continue;
        // The death time stays in place until a respawn, so a slot not yet due is looked at again
        // next tick. A wait of zero makes every dead player due at the next tick.
        const std::optional<GameTime> dead_for = game_time_between(*dead.death_time, state.clock);
        if (dead_for && *dead_for >= wait) slots.push_back(slot);
    }
    return slots;
}

std::vector<std::uint64_t> fights_timed_out(const GameState& state, const GameRules& rules) {
    const GameTime lock_time = game_time_from_ms(rules.lock_time_ms);
    std::vector<std::uint64_t> slots;
    for (const std::uint64_t slot : occupied_player_slots(state)) {
        const Player& fighter = *player(state, slot);
        if (!fighter.fight) continue;
        const Player* opponent = player(state, *fighter.fight);
        // A fight whose opponent slot is empty is not listed here, whatever its age.
        if (!opponent) continue;
        // The later attack of either fighter keeps the fight going, and one who has not attacked
        // counts as time zero. With attacks at 12 s and 15 s and the clock at 20 s, 5 s have
        // passed. With fight_lock off, the fight is listed at once.
        const GameTime last_attack =
            std::max(fighter.last_attack_time.value_or(GameTime{}), opponent->last_attack_time.value_or(GameTime{}));
        if (!rules.fight_lock || time_since(last_attack, state.clock) >= lock_time) slots.push_back(slot);
    }
    return slots;
}

// How far the command stream runs ahead of the game clock, against its
// recent best: the best decays by 1 ms per second of game time.
void estimate_lag(Player& lagging, const GameTime& clock, std::chrono::nanoseconds tick_length) {
    // Each counter becomes a double before subtracting because the result may be negative. With 1
    // 050 000 µs of commands, no credit, 2 000 µs of step time and 1 s since joining, the player
    // is 48 000 µs ahead.
    const double ahead = static_cast<double>(lagging.command_time_us) -
                         static_cast<double>(lagging.command_credit_us) -
                         static_cast<double>(lagging.move.step_time_us) -
                         game_time_us_f64(time_since(lagging.join_time, clock));
    // The decay is in microseconds: an 8 ms tick lowers the peak by 8 µs.
    const double decay = static_cast<double>(tick_length.count()) / 1e9 * 1000.0;
    // A NaN peak is replaced by the current reading, which gives zero lag. Otherwise a peak of 50
    // 000 decays to 49 992 in an 8 ms tick, and a reading of 48 000 then means 1 992 µs of lag.
    lagging.ahead_peak_us =
        std::isnan(lagging.ahead_peak_us) ? ahead : std::max(lagging.ahead_peak_us - decay, ahead);
    const double lag = std::clamp(lagging.ahead_peak_us - ahead, 0.0, static_cast<double>(max_lag_us));
    lagging.lag_us = saturating_cast<std::uint32_t>(lag);
}

}  // namespace

GameStart start_game(World world, const GameCvars& cvars, std::chrono::system_clock::time_point wall_now) {
    // The spawn check must read the world before the next statement moves it away.
    std::optional<std::string> line = missing_spawns_line(world);
    return {.state = new_game_state(std::move(world), cvars, wall_now),
            .log_line = std::move(line)};
}

Spawn add_player(GameState& state, std::uint64_t slot, const Console& console) {
    if (state.players.size() <= slot) state.players.resize(slot + 1);
    Player fresh;
    fresh.join_time = state.clock;
    // The new record is in the slot before a spawn is picked, since pick_spawn_point and
    // spawn_player both work by slot number.
    state.players[slot] = std::move(fresh);
    const Spawn spawn = pick_spawn_point(state, slot);
    spawn_player(state, slot, spawn, console);
    return spawn;
}

void remove_player(GameState& state, std::uint64_t slot) {
    // The fight ends while the record still exists; once the slot is reset, player() finds nobody
    // there.
    end_fight(state, slot, fight_result_lost);
    if (slot < state.players.size()) state.players[slot].reset();
}

MapChange install_world(GameState& state, World world, const Console& console) {
    state.world = std::move(world);
    state.antilag_history.entries.clear();
    state.gone_bodies.clear();
    for (std::optional<Player>& kept : state.players) {
        if (kept) kept->checkpoint.reset();
    }

    MapChange change{.placed = {}, .log_line = missing_spawns_line(state.world)};
    // This return also leaves the bodies list as it was, unlike the path below.
    if (state.world.spawns.empty()) return change;
    for (const std::uint64_t slot : occupied_player_slots(state)) {
        const Spawn spawn = pick_spawn_point(state, slot);
        // Only players for whom spawn_player reports success go into the list the caller gets.
        if (spawn_player(state, slot, spawn, console)) change.placed.push_back({.slot = slot, .spawn = spawn});
    }
    state.bodies.clear();
    return change;
}

void game_tick(GameState& state, std::chrono::nanoseconds tick_length, const Console& console) {
    state.tick_count += 1;

    for (const std::uint64_t slot : slots_to_respawn(state, current_game_rules(state, console))) {
        respawn_player(state, slot, console);
    }
    for (const std::uint64_t slot : fights_timed_out(state, current_game_rules(state, console))) {
        end_fight(state, slot, fight_result_server);
    }

    // The lag estimate below compares command time with this clock, so the clock has to move
    // first.
    state.clock = game_time_after(state.clock, tick_length);

    for (std::optional<Player>& lagging : state.players) {
        if (lagging) estimate_lag(*lagging, state.clock, tick_length);
    }
    record_antilag(state);
}

}  // namespace varlo
