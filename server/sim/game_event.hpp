#pragma once

// What the game tells the host after a tick: fight results, respawns and
// frags, collected in GameState::events until take_events. Plain data.

#include <cstdint>
#include <optional>
#include <variant>

#include "world/world.hpp"

namespace varlo {

// The end of one fight, told from the side of the player whose fight was
// ended (`a`); `b` is the opponent.
struct FightResult {
    std::optional<std::uint64_t> a_steam_id = std::nullopt;
    std::optional<std::uint64_t> b_steam_id = std::nullopt;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint32_t damage_a = 0;
    std::uint32_t damage_b = 0;
    bool ranked = false;
    std::uint8_t result = 0;  // a fight_result_* code, from a's side

    friend bool operator==(const FightResult&, const FightResult&) = default;
};

// Fight result codes, always from the side of the player they are told to.
inline constexpr std::uint8_t fight_result_won = 0;     // the opponent died, left or was placed anew
inline constexpr std::uint8_t fight_result_lost = 1;    // this player died, left or was placed anew
inline constexpr std::uint8_t fight_result_server = 2;  // timed out, or the fight lock was switched off
inline constexpr std::uint8_t fight_result_draw = 3;    // both killed each other at the same game time

// A player placed again after dying.
struct Respawn {
    Spawn spawn;
    std::uint64_t slot = 0;

    friend bool operator==(const Respawn& a, const Respawn& b) {
        return a.spawn.origin == b.spawn.origin && a.spawn.yaw == b.spawn.yaw && a.slot == b.slot;
    }
};

// One kill, telefrags included.
struct Frag {
    std::uint64_t killer = 0;
    std::uint64_t victim = 0;
    bool knife = false;
    bool telefrag = false;

    friend bool operator==(const Frag&, const Frag&) = default;
};

// What the game leaves for the host to turn into messages and ranked reports.
using GameEvent = std::variant<FightResult, Respawn, Frag>;

}  // namespace varlo
