#pragma once

// Voice coding: VoiceEncoder turns microphone samples into 20 ms Opus
// packets (gain, clamp, level meter, noise suppression in 10 ms frames, then
// whole 960-sample frames encoded while transmitting and dropped
// otherwise); VoiceDecoder turns one talker's numbered packets back into
// samples, concealing up to three lost packets. Both are 48 kHz mono and run
// on the main thread.
//
// Failure texts: creation fails with libopus's own text. An encoding error
// drops that 20 ms frame; a decoding error yields no samples for the packet
// (its number is still recorded).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/noise_suppressor.hpp"
#include "platform/result.hpp"

struct OpusEncoder;
struct OpusDecoder;

namespace varlo::audio {

inline constexpr std::size_t voice_frame_samples = 960;  // 20 ms at 48 kHz
inline constexpr std::size_t max_opus_packet_bytes = 400;

using OpusPacket = std::vector<uint8_t>;

struct OpusEncoderDeleter {
    void operator()(OpusEncoder* encoder) const;
};
struct OpusDecoderDeleter {
    void operator()(OpusDecoder* decoder) const;
};

class VoiceEncoder {
public:
    // libopus at 48 kHz mono for voice over IP, 24 kbit/s, complexity 9.
    static Result<VoiceEncoder> create(std::unique_ptr<NoiseSuppressor> denoiser);
    static Result<VoiceEncoder> create() { return create(speex_noise_suppressor()); }

    // The packets these samples complete, in order; none while not
    // transmitting (the audio is still gained, metered and cleaned).
    std::vector<OpusPacket> encode(std::span<const float> samples, float gain, bool suppress_noise, bool transmit);

    // The largest absolute sample (after gain and clamping) of the last call.
    float peak_level() const { return peak_level_; }
    const std::vector<float>& input() const { return input_; }
    const std::vector<float>& processed() const { return processed_; }

private:
    VoiceEncoder(std::unique_ptr<OpusEncoder, OpusEncoderDeleter> encoder, std::unique_ptr<NoiseSuppressor> denoiser);

    std::unique_ptr<OpusEncoder, OpusEncoderDeleter> encoder_;
    std::vector<float> input_;      // fewer than 480 after each call
    std::vector<float> processed_;  // fewer than 960 after each call
    std::unique_ptr<NoiseSuppressor> denoiser_;
    float peak_level_ = 0;
};

// How far behind the last packet one may still arrive and be dropped as
// late or repeated: a second of speech. A packet numbered further back
// starts a new stream (its talker began numbering afresh).
inline constexpr int late_packet_window = 50;

class VoiceDecoder {
public:
    static Result<VoiceDecoder> create();

    // Samples of the packet numbered `seq`, after the concealed frames of
    // up to three lost packets before it; nothing for an old or repeated one
    // (at most late_packet_window behind the last); a packet further behind
    // starts a new stream and is decoded as a first packet.
    std::vector<float> decode(uint16_t seq, std::span<const uint8_t> opus);

    std::optional<uint16_t> last_seq() const { return last_seq_; }

private:
    explicit VoiceDecoder(std::unique_ptr<OpusDecoder, OpusDecoderDeleter> decoder);

    std::unique_ptr<OpusDecoder, OpusDecoderDeleter> decoder_;
    std::optional<uint16_t> last_seq_;
};

}  // namespace varlo::audio
