#pragma once

// Admission and departure of clients: the checks on a finished handshake,
// the first messages, and the release of a slot. Entry points:
// handle_connected, handle_disconnected, remove_client, remove_clients,
// format_ban_text, other_client_slots.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "net/server_event.hpp"
#include "net/sign_in_ticket.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"

namespace varlo {

// A client that finished the handshake: refused (sign-in, ban, vote kick,
// no place) with the reason as its disconnect text, or admitted and sent
// the map, the movement settings, the netmode and the mode, then placed as
// a player or, when every player place is taken, as a spectator. Names are
// cleaned as the handshake cleans them, whether sent or from a ticket.
void handle_connected(Host& host, GameState& game, const Console& console, const ServerEvent::Connected& event,
                      Instant now, std::chrono::system_clock::time_point wall_now, std::vector<std::string>& log);

// A client the transport has already let go: its records are released.
void handle_disconnected(Host& host, GameState& game, const ServerEvent::Disconnected& event,
                         std::vector<std::string>& log);

// Ends a client's connection with a reason it is shown and releases it; its
// name, or none (nothing changed) when the slot holds no connection.
std::optional<std::string> remove_client(Host& host, GameState& game, std::size_t slot, std::string_view reason,
                                         Instant now);

// remove_client for each slot in order, one at a time as the caller asks for
// the next line; one line per client actually removed.
class RemovedClients {
public:
    RemovedClients(Host& host, GameState& game, std::vector<std::size_t> slots, std::string reason, Instant now)
        : host_(host), game_(game), slots_(std::move(slots)), reason_(std::move(reason)), now_(now) {}
    std::optional<std::string> next();

private:
    Host& host_;
    GameState& game_;
    std::vector<std::size_t> slots_;
    std::string reason_;
    Instant now_;
    std::size_t index_ = 0;
};

inline RemovedClients remove_clients(Host& host, GameState& game, std::vector<std::size_t> slots,
                                     std::string reason, Instant now) {
    return RemovedClients(host, game, std::move(slots), std::move(reason), now);
}

// "banned: {reason} ({time part})"; `now_unix` in seconds.
std::string format_ban_text(const TicketBan& ban, std::uint64_t now_unix);

// Every slot with a name, in increasing order, except `except`.
std::vector<std::uint64_t> other_client_slots(std::span<const ClientSlot> clients, std::uint64_t except);

}  // namespace varlo
