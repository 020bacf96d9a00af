#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "net/connection.hpp"
#include "net/packet_header.hpp"

namespace varlo::fuzz {

// Queues up to three fuzzed reliable messages on the connection, remembering
// in `sent` those it took, then seals a packet with fuzzed flags and
// unreliable data; none when the connection refuses to seal.
inline std::optional<std::vector<uint8_t>> seal_fuzzed_packet(FuzzInput& input, Connection& connection,
                                                              std::vector<std::vector<uint8_t>>& sent,
                                                              Instant now) {
    const uint8_t messages = input.u8() % 4;
    for (uint8_t i = 0; i < messages; ++i) {
        std::vector<uint8_t> message = input.sized_vector(true);
        if (queue_reliable(connection, message)) sent.push_back(std::move(message));
    }
    const auto flags = static_cast<PacketFlags>(input.u8() & known_packet_flags);
    const std::vector<uint8_t> unreliable = input.sized_vector();
    return seal_packet(connection, flags, unreliable, now);
}

}  // namespace varlo::fuzz
