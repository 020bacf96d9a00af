#pragma once

// The practice and cheat commands a client may send (god, noclip, respawn,
// savepos, loadpos). Entry points: the handle_* functions.

#include <cstdint>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"

namespace varlo {

// The sender's own test and practice commands. Each answers the sender at
// most once and appends the log line of a reply that could not be sent.

inline constexpr std::string_view godmode_on_print = "print godmode on";
inline constexpr std::string_view godmode_off_print = "print godmode off";
inline constexpr std::string_view practice_only_print = "print checkpoints work on practice servers";
inline constexpr std::string_view checkpoint_saved_print = "print checkpoint saved";

void handle_god(Host& host, GameState& game, std::uint64_t client, Instant now, std::vector<std::string>& log);
void handle_noclip(GameState& game, std::uint64_t client);
void handle_respawn(Host& host, GameState& game, const Console& console, std::uint64_t client, Instant now,
                    std::vector<std::string>& log);
void handle_savepos(Host& host, GameState& game, std::uint64_t client, Instant now, std::vector<std::string>& log);
void handle_loadpos(Host& host, GameState& game, const Console& console, std::uint64_t client, Instant now,
                    std::vector<std::string>& log);

}  // namespace varlo
