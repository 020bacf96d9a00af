#pragma once

// The fight's rules (health, damage, reloads, ranges, respawn and lock times)
// as one plain record: the game-rule cvars are registered here and read into
// GameRules afresh at each use.

#include <cstdint>

#include "common/console.hpp"

namespace varlo {

// The rules of the fight, built afresh from the game-rule cvars at each use.
struct GameRules {
    std::int32_t max_health = 0;  // at least 1
    std::int32_t damage_lg = 0;
    float reload_lg = 0;  // ms between shots, at least 4
    float range_lg = 0;
    float vampiric = 0;          // share of damage dealt that heals the attacker
    float respawn_delay = 0;     // ms
    float force_respawn_ms = 0;  // the cvar is in seconds
    float lock_time_ms = 0;      // the cvar is in seconds
    float lock_hide_dist = 0;
    std::int32_t damage_knife_slash = 0;
    std::int32_t damage_knife_slash2 = 0;
    std::int32_t damage_knife_slash_back = 0;
    std::int32_t damage_knife_stab = 0;
    std::int32_t damage_knife_stab_back = 0;
    float range_knife_slash = 0;
    float range_knife_stab = 0;
    float reload_knife_slash = 0;  // ms, at least 4
    float reload_knife_miss = 0;   // ms, at least 4
    float reload_knife_stab = 0;   // ms, at least 4
    float knife_combo_time = 0;    // ms
    bool knife = false;
    bool fight_lock = false;

    friend bool operator==(const GameRules&, const GameRules&) = default;
};

// The handles of the game-rule cvars, in their registration order.
struct RuleCvars {
    CvarHandle max_health;
    CvarHandle damage_lg;
    CvarHandle reload_lg;
    CvarHandle range_lg;
    CvarHandle vampiric;
    CvarHandle respawn_delay;
    CvarHandle force_respawn;
    CvarHandle fight_lock;
    CvarHandle lock_time;
    CvarHandle lock_hide_dist;
    CvarHandle knife;
    CvarHandle damage_knife_slash;
    CvarHandle damage_knife_slash2;
    CvarHandle damage_knife_slash_back;
    CvarHandle damage_knife_stab;
    CvarHandle damage_knife_stab_back;
    CvarHandle range_knife_slash;
    CvarHandle range_knife_stab;
    CvarHandle reload_knife_slash;
    CvarHandle reload_knife_miss;
    CvarHandle reload_knife_stab;
    CvarHandle knife_combo_time;
};

inline constexpr std::size_t rule_cvar_count = 22;

RuleCvars register_rule_cvars(Console& console);

// Never fails: every cvar value gives a record through the clamps.
GameRules game_rules_from_cvars(const RuleCvars& cvars, const Console& console);

}  // namespace varlo
