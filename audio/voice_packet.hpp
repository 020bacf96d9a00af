#pragma once

// The voice payload of a data packet that carries the voice flag: exactly
// one numbered Opus packet. Little-endian.
//
//   client to server: u16 seq | opus (1..400 bytes)
//   server to client: u8 talker slot | u16 seq | opus (the talker's bytes)
//
// A received payload shorter than 3 bytes, or with no Opus byte after its
// header, carries nothing and is ignored.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varlo::audio {

// None when the Opus packet is empty or longer than 400 bytes.
std::optional<std::vector<uint8_t>> encode_client_voice_payload(uint16_t seq, std::span<const uint8_t> opus);

struct ReceivedVoice {
    uint8_t slot = 0;
    uint16_t seq = 0;
    std::span<const uint8_t> opus;  // a view into the payload
};

std::optional<ReceivedVoice> decode_server_voice_payload(std::span<const uint8_t> payload);

}  // namespace varlo::audio
