#pragma once

// The game commands that join and leave servers, send chat and votes, keep
// the mute list and hand account work to the account thread: connect,
// disconnect, say, vote, callvote, mute, unmute, login, logout,
// leaderboard. Entry points: PendingJoin, PreparedConnect,
// join_ticket_wait, add_connection_commands, mute_player, unmute_player,
// muted_list_text.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "net/crypto.hpp"
#include "platform/instant.hpp"
#include "varlo/main/app/game_commands.hpp"

namespace varlo {

// A join waiting for its ticket from the backend.
struct PendingJoin {
    std::string address;  // as typed
    KeyPair keys;
    Instant deadline{};
};

// What the next connect joins with: the key pair a ticket was made for.
struct PreparedConnect {
    KeyPair keys;
    std::optional<std::string> ticket;
};

inline constexpr std::chrono::seconds join_ticket_wait{3};

// Adds the ten commands' handlers to the table.
void add_connection_commands(GameCommandHandlers& handlers);

// The name lower-cased (full Unicode) joins the list unless it is there;
// the chat lines of that sender (a spectator's too) leave the chat log.
// Returns the line to print.
std::string mute_player(ClientApp& app, std::string_view name);
std::string unmute_player(ClientApp& app, std::string_view name);
std::string muted_list_text(const ClientApp& app);

}  // namespace varlo
