#pragma once

// What the client keeps of where the other players are: the interpolation
// ring's entries (the ServerView holds the ring), and the frame's viewed and
// drawn players as the other-players step leaves them for the steps after
// it. Records only; the steps that fill them are varlo/interpolation's.
// Entry points: InterpolationEntry, interpolation_ring_capacity,
// FollowedStats, ViewedPlayers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/wire.hpp"

namespace varlo {

// The other players at one server time, for drawing between snapshots.
struct InterpolationEntry {
    double server_time = 0;  // seconds
    std::vector<EntityState> entities;
};
inline constexpr std::size_t interpolation_ring_capacity = 256;

// The followed player's values the HUD shows while the local spectator
// camera follows him.
struct FollowedStats {
    std::optional<std::uint8_t> accuracy;  // percent, when known
    std::int32_t health = 0;
};

// The frame's results; all rebuilt every frame.
struct ViewedPlayers {
    std::vector<EntityState> other_players;
    std::vector<EntityState> drawn_players;
    bool following = false;  // even when the followed record is missing this frame
    std::optional<FollowedStats> followed_stats;
    bool followed_stats_missing = false;
    std::int32_t shown_health = 0;
    bool third_person_view = false;
    std::uint32_t back_buffer_width = 1;
    std::uint32_t back_buffer_height = 1;  // at least 1
    float aspect = 1;
};

}  // namespace varlo
