#pragma once

// Push-to-talk voice on the client: once per frame the microphone is started
// or stopped as play needs it, the player's voice is encoded and sent to the
// server (and played back locally with voice_loopback), and, from the
// server's input, other players' voice packets are decoded into their own
// streams of the mixer unless their name is muted.
// Entry points: VoiceChat, loopback_stream_id, voice_step, receive_voice.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "audio/microphone.hpp"
#include "audio/voice.hpp"

namespace varlo {

struct ClientApp;

// The mixer stream of the player's own voice heard back.
inline constexpr std::uint32_t loopback_stream_id = 1000;

struct VoiceCapture {
    audio::Microphone microphone;
    audio::VoiceEncoder encoder;
};

struct VoiceChat {
    std::optional<VoiceCapture> capture;
    std::optional<std::string> last_error;                 // the last "voice chat" failure printed
    std::uint16_t sequence = 0;                            // the player's voice packets; wraps, never reset
    std::map<std::uint8_t, audio::VoiceDecoder> decoders;  // by speaker client number
    std::optional<audio::VoiceDecoder> loopback_decoder;
};

// Starts, feeds or stops the microphone for this frame.
void voice_step(ClientApp& app);

// One voice payload from the server: speaker, sequence, Opus packet.
void receive_voice(ClientApp& app, std::span<const std::uint8_t> payload);

}  // namespace varlo
