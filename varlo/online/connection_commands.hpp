#pragma once

// The game commands that join and leave servers, send chat and votes, keep
// the mute list and hand account work to the account thread: connect,
// disconnect, say, vote, callvote, mute, unmute, login, logout,
// leaderboard. A join waiting for its ticket is a PendingJoin, then a
// PreparedConnect (records/online_records.hpp). Entry points:
// join_ticket_wait, add_connection_commands, mute_player, unmute_player,
// muted_list_text.

#include <chrono>
#include <string>
#include <string_view>

#include "varlo/online/records/online_records.hpp"
#include "varlo/main/app/game_commands.hpp"

namespace varlo {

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
