/*
 * Builds the payload of an outgoing voice packet and splits a received one into its header fields
 * and Opus bytes, byte by byte, so the host's endianness plays no part.
 */
#include "audio/voice_packet.hpp"

#include "audio/voice.hpp"

namespace varlo::audio {

std::optional<std::vector<uint8_t>> encode_client_voice_payload(uint16_t seq, std::span<const uint8_t> opus) {
    if (opus.empty() || opus.size() > max_opus_packet_bytes) return std::nullopt;
    std::vector<uint8_t> payload;
    payload.reserve(2 + opus.size());
    // Low byte first: seq 0x1234 goes out as 34 12.
    payload.push_back(static_cast<uint8_t>(seq & 0xff));
    payload.push_back(static_cast<uint8_t>(seq >> 8));
    payload.insert(payload.end(), opus.begin(), opus.end());
    return payload;
}

std::optional<ReceivedVoice> decode_server_voice_payload(std::span<const uint8_t> payload) {
    if (payload.size() < 4) return std::nullopt;  // slot, seq and at least one Opus byte
    ReceivedVoice voice;
    voice.slot = payload[0];
    voice.seq = static_cast<uint16_t>(payload[1] | (payload[2] << 8));
    // Nothing is copied, so the payload's buffer must outlive the returned ReceivedVoice.
    voice.opus = payload.subspan(3);
    return voice;
}

}  // namespace varlo::audio
