#pragma once

// One player's record in the game (Player): movement, health, fight,
// counters, checkpoint; with its lightning-gun accuracy (lg_accuracy) and
// hit history (push_hit_history). Plain data and pure helpers.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "game/game_texts.hpp"
#include "game/move_records.hpp"
#include "server/sim/game_time.hpp"

namespace varlo {

// A position saved by "savepos".
struct Checkpoint {
    MoveState state;
    float yaw = 0;
    float pitch = 0;
};

struct ShotCounts {
    std::uint32_t shots = 0;
    std::uint32_t hits = 0;

    friend bool operator==(const ShotCounts&, const ShotCounts&) = default;
};

// The movement state of a player not yet placed: every field zero.
constexpr MoveState unplaced_move_state() {
    MoveState state;
    state.ms_since_jump = 0;
    state.ms_since_step = 0;
    state.ms_since_jump_press = 0;
    return state;
}

// Lightning-gun accuracy looks at this many of the latest shots.
inline constexpr std::size_t hit_history_limit = 100;
inline constexpr float knife_combo_ms_cap = 60000.0f;
inline constexpr std::uint8_t no_fight_yet_result = 2;

// One player of the game, from joining to leaving. Counters are u32 that only
// grow (wrapping), byte counters u8 that wrap from 255 to 0. A default record
// is a fresh player; joining sets `join_time` and places it.
struct Player {
    // Identity and input.
    std::optional<std::uint64_t> steam_id;
    bool competitive = false;  // only fights between two competitive players can be ranked
    std::optional<Rating> rating;
    std::optional<std::uint64_t> view_time;  // µs of game time the client showed; none while it sends 0
    UserCmd last_cmd;
    std::uint32_t last_cmd_number = 0;
    std::uint64_t command_time_us = 0;
    // Stall time given back beyond the command time used so far: it widens
    // the budget instead, so join_time (and the scoreboard's seconds) stay true.
    std::uint64_t command_credit_us = 0;
    GameTime join_time;
    double ahead_peak_us = 0;
    std::uint32_t lag_us = 0;  // at most 50000

    // Movement: all zero until the player is placed at a spawn point.
    MoveState move = unplaced_move_state();
    std::optional<Checkpoint> checkpoint;

    // Life.
    std::int32_t health = 0;  // max_health at spawn; 0 or below after a kill
    std::optional<GameTime> death_time;  // none while alive
    bool body_gone = false;
    bool godmode = false;

    // Weapons.
    float reload_ms = 0;
    float knife_combo_ms = knife_combo_ms_cap;
    std::optional<GameTime> last_attack_time;
    std::uint8_t knife_attacks = 0;
    bool last_knife_stab = false;
    std::deque<bool> hit_history;  // oldest first, at most hit_history_limit

    // Fights.
    std::optional<std::uint64_t> fight;  // the opponent's slot
    bool fight_ranked = false;
    std::uint32_t fight_damage = 0;
    ShotCounts fight_base;  // lg_shots and lg_hits when the fight began
    std::optional<std::uint64_t> last_opponent;
    std::optional<GameTime> fight_end_time;
    std::uint8_t last_fight_result = no_fight_yet_result;
    std::uint8_t fights_ended = 0;
    ShotCounts last_fight_stats;
    ShotCounts last_fight_opponent_stats;

    // Statistics.
    std::uint32_t hits = 0;
    std::uint32_t lg_shots = 0;
    std::uint32_t lg_hits = 0;
    std::uint32_t frags = 0;
    std::uint32_t deaths = 0;
    std::uint32_t damage_dealt = 0;
    std::optional<std::uint64_t> last_hit;

    bool alive() const { return !death_time.has_value(); }
    bool in_fight() const { return fight.has_value(); }
};

// Percent of hits among the shots in the hit history (rounded down); none
// before the first shot.
std::optional<std::uint8_t> lg_accuracy(const Player& player);

// Records one lightning-gun shot, forgetting the oldest beyond the limit.
void push_hit_history(Player& player, bool hit);

}  // namespace varlo
