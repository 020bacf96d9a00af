#pragma once

// Decoding of a client's reliable text commands and their dispatch to the
// handlers. Entry points: decode_client_command (pure), handle_client_command.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"
#include "server/host/votes.hpp"

namespace varlo {

// One decoded client command. Free-form arguments are kept as sent; their
// handlers check them.
namespace client_command {
struct Say { std::string text; };
struct SendConfig { std::string rest; };
struct SetSens { std::string text; };
struct CallVoteKick { std::string client; };
struct God {};
struct Noclip {};
struct Join {};
struct Spectate {};
struct Freefly {};
struct Follow { std::string target; };
struct RespawnSelf {};
struct SavePos {};
struct LoadPos {};
struct Competitive { bool on = false; };
struct Vote { bool yes = false; };
struct Unknown { std::string trimmed; };
}  // namespace client_command

using ClientCommand =
    std::variant<client_command::Say, client_command::SendConfig, client_command::SetSens, client_command::CallVoteKick,
                 client_command::God, client_command::Noclip, client_command::Join, client_command::Spectate,
                 client_command::Freefly, client_command::Follow, client_command::RespawnSelf, client_command::SavePos,
                 client_command::LoadPos, client_command::Competitive, client_command::Vote, client_command::Unknown>;

// Invalid UTF-8 becomes U+FFFD first. A follow is recognised only from a
// spectator.
ClientCommand decode_client_command(std::span<const std::uint8_t> bytes, bool sender_is_spectator);

// sv_cheats not 0, or the practice preset.
bool cheats_allowed(const Host& host, const GameState& game, const Console& console);


// Decodes one reliable message of the client and runs its command; the log
// lines go to `log`. Never fails.
void handle_client_command(Host& host, GameState& game, Console& console, Instant now, std::uint64_t client,
                           std::span<const std::uint8_t> bytes, std::vector<std::string>& log);

}  // namespace varlo
