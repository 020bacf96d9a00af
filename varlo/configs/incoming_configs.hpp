#pragma once

// The pieces of configs other players are sending this client, collected by
// sender until a code is whole. Bad piece heads are dropped silently; at
// most incoming_sender_limit senders are collected at once, so players on a
// server cannot make the collection grow without end.
//
// Entry points: IncomingConfigs, collect_sent_config_part.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlo {

inline constexpr std::size_t incoming_sender_limit = 8;

struct IncomingConfigs {
    struct Sender {
        std::string name;                               // compared exactly
        std::vector<std::optional<std::string>> slots;  // one per announced piece
    };
    std::vector<Sender> senders;  // oldest first
};

// Stores the run of the piece "{i}/{n}" for the sender and returns the whole
// code when it was the last one missing. Piece 1, or a count unlike the one
// collecting, starts the sender's code afresh; a ninth sender drops the
// oldest one collecting.
std::optional<std::string> collect_sent_config_part(IncomingConfigs& incoming, std::string_view sender,
                                                    std::string_view head, std::string_view run);

}  // namespace varlo
