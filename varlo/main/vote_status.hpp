#pragma once

// A running kick vote as the client sees it, read from the server's "vote"
// text (TAB-separated: the word, the target's client number, the seconds
// left, the yes and no counts, the yes count needed, the target's name).
// Entry points: VoteStatus, parse_vote_message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/instant.hpp"

namespace varlo {

struct VoteStatus {
    std::string text;  // the target's name
    Instant ends{};
    std::uint64_t yes = 0;
    std::uint64_t no = 0;
    std::uint64_t needed = 0;
    bool voted = false;        // the player has voted
    std::uint64_t client = 0;  // the target's client number
    bool operator==(const VoteStatus&) const = default;
};

// The status the text announces, or none when it does not read (a bare
// "vote" clears the vote). The voted flag carries over when the same vote
// (same target and name) is announced again.
std::optional<VoteStatus> parse_vote_message(std::string_view text, const std::optional<VoteStatus>& current,
                                             Instant now);

}  // namespace varlo
