#pragma once

// The per-client settings a client sends: competitive play, its shared
// mouse sensitivity and config relays to another player. Entry points:
// ranked_here, handle_competitive, handle_sens, handle_sendconfig.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"

namespace varlo {

// Settings a client shares with the server and with the other players.

inline constexpr std::string_view competitive_ranked_print =
    "print competitive mode on: fights against competitive players are ranked";
inline constexpr std::string_view competitive_not_signed_in_print =
    "print competitive mode on, but you're not signed in: fights don't change ratings";
inline constexpr std::string_view competitive_not_ranked_print =
    "print competitive mode on, but this server isn't ranked: fights here don't change ratings";
inline constexpr std::string_view competitive_off_print = "print competitive mode off";
inline constexpr std::size_t longest_config_chunk = 900;

// sv_ranked not 0 and a preset whose fights may be ranked.
bool ranked_here(const GameState& game, const Console& console);

void handle_competitive(Host& host, GameState& game, const Console& console, std::uint64_t client, bool on,
                        Instant now, std::vector<std::string>& log);

// `text`: what follows "sens ", untrimmed.
void handle_sens(Host& host, std::uint64_t client, std::string_view text);

// `rest`: the raw text after "sendconfig ". Each relay costs the sender one
// broadcast token; a sender out of tokens is ignored.
void handle_sendconfig(Host& host, std::uint64_t client, std::string_view rest, Instant now,
                       std::vector<std::string>& log);

}  // namespace varlo
