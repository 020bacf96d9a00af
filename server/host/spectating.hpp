#pragma once

// Spectators: free-flight cameras, following a player, and the commands
// that switch between them. Entry points: start_spectating, send_follow,
// retarget_followers, pick_follow_target, handle_spectate, handle_freefly,
// handle_follow, tab_safe_name, NextSpectatorName.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "game/move_records.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"
#include "world/vec.hpp"

namespace varlo {

// A fresh noclip camera standing at `origin`.
MoveState camera_at_origin(Vec3 origin, std::uint8_t teleport_count);

// A fresh noclip camera whose eye is at `eye`.
MoveState camera_at_eye(Vec3 eye, std::uint8_t teleport_count);

// Switches a spectator to free flight; one that was following starts from
// the watched player's eye.
void start_free_flight(SpectatorState& spectator, const GameState& game);

// The next (forward) or previous player to watch, wrapping around; from
// free flight the first or the last player. None without players.
std::optional<std::uint64_t> pick_follow_target(const GameState& game, SpectatorMode mode, std::uint64_t current,
                                                bool forward);

// For a spectator: sets what it watches and tells its client ("follow {}"
// or "follow -"). Does nothing for a player.
void send_follow(Host& host, std::size_t client, SpectatorMode mode, std::uint64_t target, Instant now,
                 std::vector<std::string>& log);

// Every follower whose watched player is gone follows the next player in
// slot order (wrapping around), or is put in free flight when nobody plays.
void retarget_followers(Host& host, const GameState& game, Instant now, std::vector<std::string>& log);

// Makes a player, or a newly connected client, a spectator in free flight.
// The caller has checked that a spectator place is free.
void start_spectating(Host& host, GameState& game, std::size_t client, Instant now, std::vector<std::string>& log);

// The client's name with TABs made spaces; empty without a name.
std::string tab_safe_name(std::span<const ClientSlot> clients, std::size_t client);

// Walks slots in order, yielding the TAB-safe name of each spectating slot
// that has a name.
class NextSpectatorName {
public:
    NextSpectatorName(const Host& host, std::size_t begin, std::size_t end)
        : host_(host), slot_(begin), end_(end) {}
    std::optional<std::string> next();

private:
    const Host& host_;
    std::size_t slot_;
    std::size_t end_;
};

// The spectator commands; refusals are "print" replies to the sender.
void handle_spectate(Host& host, GameState& game, std::size_t client, Instant now, std::vector<std::string>& log);
void handle_freefly(Host& host, const GameState& game, std::size_t client, Instant now,
                    std::vector<std::string>& log);
void handle_follow(Host& host, const GameState& game, std::size_t client, std::string_view target, Instant now,
                   std::vector<std::string>& log);

}  // namespace varlo
