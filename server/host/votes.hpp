#pragma once

// Vote kicks: starting one, answers, the status sent to everyone and the
// outcome. Entry points: start_vote_kick, vote_electorate, count_votes,
// send_vote_status, handle_callvote_kick, handle_vote_answer, check_vote.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"
#include "server/host/vote_state.hpp"

namespace varlo {

inline constexpr std::chrono::seconds vote_length{30};
inline constexpr std::chrono::seconds vote_kick_cooldown{120};
inline constexpr std::chrono::seconds kick_block_length{1800};
inline constexpr std::string_view vote_kick_reason = "you were vote kicked: you can rejoin this server in 30 min";

// Accepted: none; refused: the reason.
std::optional<std::string> start_vote_kick(VoteState& vote, std::uint64_t caller, std::uint64_t target,
                                           std::string_view name, Instant now);

// Every named slot but the target, in increasing order.
std::vector<std::uint64_t> vote_electorate(const Host& host, std::uint64_t target);

struct VoteCounts {
    std::uint64_t yes = 0;
    std::uint64_t no = 0;
    std::uint64_t needed = 0;  // electorate / 2 + 1
    std::uint64_t electorate = 0;
};
VoteCounts count_votes(const Host& host, const RunningVote& running);

// Sends the running vote's state to every connected named-table slot.
void send_vote_status(Host& host, Instant now, std::vector<std::string>& log);

// `text`: what follows "callvote kick ", untrimmed.
void handle_callvote_kick(Host& host, std::uint64_t client, std::string_view text, Instant now,
                          std::vector<std::string>& log);

// A vote answer that would broadcast costs the sender one broadcast token;
// out of tokens, it is ignored.
void handle_vote_answer(Host& host, std::uint64_t client, bool yes, Instant now, std::vector<std::string>& log);

// How the host takes a client off the server (the connection handler's).
using RemoveClient = std::function<void(Host&, GameState&, std::uint64_t slot, std::string_view reason, Instant now)>;

// Ends the vote once its outcome is known; the outcome is the log line.
std::optional<std::string> check_vote(Host& host, GameState& game, Instant now, const RemoveClient& remove_client,
                                      std::vector<std::string>& log);

}  // namespace varlo
