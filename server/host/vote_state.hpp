#pragma once

// The data of votes and of vote-kick blocks. Data only.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "common/console.hpp"

namespace varlo {

// A peer's IP address without its port: 4 bytes for IPv4, 16 for IPv6.
struct BlockedIpv4 {
    std::array<std::uint8_t, 4> ip{};
    friend bool operator==(const BlockedIpv4&, const BlockedIpv4&) = default;
};
struct BlockedIpv6 {
    std::array<std::uint8_t, 16> ip{};
    friend bool operator==(const BlockedIpv6&, const BlockedIpv6&) = default;
};
using BlockKey = std::variant<std::uint64_t, BlockedIpv4, BlockedIpv6>;  // a steam id or an address

// Who may not come back after a passed vote kick, and until when.
struct KickBlock {
    BlockKey key;
    Instant until{};
};

struct RunningVote {
    std::string text;  // the target's name when the vote started
    Instant ends{};
    std::uint64_t target = 0;
    std::set<std::uint64_t> yes;
    std::set<std::uint64_t> no;
};

struct VoteState {
    std::vector<KickBlock> kick_blocks;
    std::optional<RunningVote> running;
    std::map<std::uint64_t, Instant> vote_kick_cooldown;  // client number to its last vote-kick call
};

}  // namespace varlo
