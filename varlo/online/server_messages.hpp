#pragma once

// What the client makes of the server's input in one frame: connection
// news, the reliable texts that keep the ServerView, the chat, frag and vote
// displays and the kept state texts up to date, and the hand-over of
// snapshots and voice to their own steps. The chat log keeps ChatEntry
// records (records/online_records.hpp). Entry points: chat_log_limit,
// server_input_step, take_server_input, take_server_text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "net/net_event.hpp"
#include "varlo/online/records/online_records.hpp"

namespace varlo {

struct ClientApp;

// The chat log's length: older messages leave it.
inline constexpr std::size_t chat_log_limit = 8;

// The frame's step around the server: the settings it must know, its
// input taken in, then the frame's situation settled.
void server_input_step(ClientApp& app);

// Handles the frame's events in order; the list is left empty.
void take_server_input(ClientApp& app, std::vector<NetEvent>& events);

// One reliable text from the server, already read as UTF-8.
void take_server_text(ClientApp& app, const std::string& text);

}  // namespace varlo
