#pragma once

// Player chat: cleaning, the per-client flood limits and the delivery to
// players or spectators. Entry points: clean_chat_text, check_chat_rate,
// handle_say. The time is passed in.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/console.hpp"
#include "server/host/chat_limits.hpp"
#include "server/host/host.hpp"

namespace varlo {

// The first n characters (code points, not bytes); the whole text when it is
// shorter.
std::string take_chars(std::string_view text, std::size_t n);

// Control characters become spaces, white space goes from both ends, at most
// max_chars characters stay, and the cut leaves no trailing white space.
std::string clean_chat_text(std::string_view text, std::size_t max_chars);

struct ChatAccepted {
    std::string clean;
    friend bool operator==(const ChatAccepted&, const ChatAccepted&) = default;
};
struct ChatEmpty {
    friend bool operator==(const ChatEmpty&, const ChatEmpty&) = default;
};
struct ChatRefused {
    std::string reason;
    friend bool operator==(const ChatRefused&, const ChatRefused&) = default;
};
using ChatCheck = std::variant<ChatAccepted, ChatEmpty, ChatRefused>;

// The repeat filter, the message rate and the mute, read from the chat cvars
// at each call; an accepted message is counted in `limits`.
ChatCheck check_chat_rate(ChatLimits& limits, std::string_view text, const Console& console, const HostCvars& cvars,
                          Instant now);

// A client's "say": a refusal goes back to the sender alone; an accepted
// line goes to everyone when a player said it, to the spectators alone when
// a spectator did. Appends the log lines of messages too long to send.
void handle_say(Host& host, const Console& console, Instant now, std::size_t client, std::string_view text,
                std::vector<std::string>& log);

}  // namespace varlo
