#pragma once

// The running kick vote as this client sees it: the server's "vote"
// announcements read into a `VoteStatus` (the "voted" mark carried while the
// vote stays the same), the line shown with the seconds left, F1 and F2 as
// answers while the player has not voted, and the `vote` command. Pure: "now"
// is passed in. Entry points: parse_vote_message, VoteState,
// handle_vote_message, handle_vote_end, remember_callvote_kick, vote_notice,
// vote_keys_live, vote_key_command, vote_command.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/instant.hpp"

namespace varlo {

struct VoteStatus {
    std::string text;          // the vote's text as the server gives it
    Instant end{};             // when the announcement was handled plus its seconds left
    std::uint32_t yes = 0;     // yes votes so far
    std::uint32_t needed = 0;  // yes votes needed
    bool voted = false;        // this client voted on this vote, or called it
    std::uint8_t target = 0;   // the client number the vote is about
    friend bool operator==(const VoteStatus&, const VoteStatus&) = default;
};

// A "vote" announcement: exactly seven TAB-separated fields ("vote", target,
// seconds left, yes, another count not read, needed, text), the numbers
// unsigned decimal with an optional '+' within u8, u64, u32 and u32. None for
// anything else, and for seconds the clock cannot add to `now`. The voted
// mark carries over from `previous` about the same target and text.
std::optional<VoteStatus> parse_vote_message(std::string_view text, const std::optional<VoteStatus>& previous,
                                             Instant now);

// What the main loop keeps about votes.
struct VoteState {
    std::optional<VoteStatus> status;
    std::optional<std::uint8_t> own_kick_target;  // of this client's last `callvote kick`
};

// A "vote" message replaces the status (one that does not read clears it);
// a vote about this client's own kick target counts as voted.
void handle_vote_message(VoteState& state, std::string_view text, Instant now);

// "voteend": no vote, and no own kick target.
void handle_vote_end(VoteState& state);

// This client sent `callvote kick <argument>`: the target, when it reads as a
// client number.
void remember_callvote_kick(VoteState& state, std::string_view argument);

// "vote kick {text}: {yes} of {needed} yes · {f1 yes · f2 no | you voted} ·
// {seconds} s", the seconds rounded up; none when there is no vote or its end
// has come.
std::optional<std::string> vote_notice(const VoteState& state, Instant now);

// Whether F1 and F2 answer the vote: in a game, a vote runs, the player has
// not voted and the end has not come.
bool vote_keys_live(const VoteState& state, bool in_game, Instant now);

// "vote yes" for F1 and "vote no" for F2 (canonical key names "f1", "f2")
// while in a game, a vote runs, the player has not voted and the end has not
// come; none otherwise, and the key keeps its bind.
std::optional<std::string_view> vote_key_command(const VoteState& state, bool in_game, std::string_view key,
                                                 Instant now);

enum class VoteSource : std::uint8_t { none, connecting, connected, demo };

struct VoteCommandResult {
    std::optional<std::string> line;  // to print
    std::optional<std::string> send;  // the reliable message for the server
    friend bool operator==(const VoteCommandResult&, const VoteCommandResult&) = default;
};

// `vote yes | vote no`: refused off a server ("not on a server: no vote is
// running") and with another argument ("usage: vote yes | vote no"); else
// "vote yes" or "vote no" for the server (nothing while a demo plays), and
// the running vote is marked voted.
VoteCommandResult vote_command(VoteState& state, VoteSource source, std::span<const std::string> arguments);

}  // namespace varlo
