#pragma once

// Push-to-talk voice on the client: once per frame the microphone is started
// or stopped as play needs it, the player's voice is encoded and sent to the
// server (and played back locally with voice_loopback), and, from the
// server's input, other players' voice packets are decoded into their own
// streams of the mixer unless their name is muted. A talker's decoder is
// made afresh when another player takes the slot, and every decoder when a
// connection starts or ends, so that each talker's numbering starts anew.
// A missing microphone is tried again at most every microphone_retry, and
// its opening never holds up a frame.
// Its record is VoiceChat (records/online_records.hpp).
// Entry points: loopback_stream_id, microphone_retry, voice_step,
// receive_voice, restart_voice_streams.

#include <chrono>
#include <cstdint>
#include <span>

#include "varlo/online/records/online_records.hpp"

namespace varlo {

struct ClientApp;

// The mixer stream of the player's own voice heard back.
inline constexpr std::uint32_t loopback_stream_id = 1000;

// How long after a microphone start the next may begin: a missing device
// costs one thread and one open attempt per this time, not per frame.
inline constexpr std::chrono::seconds microphone_retry{2};

// Forgets every talker's decoder and the loopback one: a connection started
// or ended, or the view moved to another source.
void restart_voice_streams(VoiceChat& voice);

// Starts, feeds or stops the microphone for this frame.
void voice_step(ClientApp& app);

// One voice payload from the server: speaker, sequence, Opus packet.
void receive_voice(ClientApp& app, std::span<const std::uint8_t> payload);

}  // namespace varlo
