/*
 * Converts mono voice samples to Opus packets and back. The encoder takes any number of samples
 * per call: they wait in one buffer until a noise frame is full, pass through the optional noise
 * suppression, and wait in a second buffer until a voice frame is full. The decoder follows the
 * packet numbers to drop late packets, fill short gaps and notice a restarted stream. Both codecs
 * carry state from frame to frame, so audio must pass through each in stream order.
 */
#include "audio/voice.hpp"

#include <opus/opus.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace varlo::audio {
namespace {

// Shared by encoder and decoder. Opus accepts only certain frame durations, so voice_frame_samples
// must stay one of them if this changes; at 48000, 20 ms is 960 samples.
constexpr opus_int32 voice_sample_rate = 48000;
constexpr opus_int32 voice_bitrate = 24000;
constexpr opus_int32 voice_complexity = 9;
constexpr float sixteen_bit_scale = 32767.0f;

// What one decode call (or one concealment) produced, at most a frame.
void append_decoded(OpusDecoder* decoder, const uint8_t* data, opus_int32 length, std::vector<float>& samples) {
    std::array<float, voice_frame_samples> frame{};
    // Null data makes Opus conceal a lost packet by continuing from its state for the length
    // asked. The final 0 leaves in-band error correction off.
    const int got = opus_decode_float(decoder, data, length, frame.data(), static_cast<int>(voice_frame_samples), 0);
    if (got <= 0) return;
    samples.insert(samples.end(), frame.begin(), frame.begin() + std::min<int>(got, static_cast<int>(voice_frame_samples)));
}

}  // namespace

void OpusEncoderDeleter::operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }
void OpusDecoderDeleter::operator()(OpusDecoder* decoder) const { opus_decoder_destroy(decoder); }

VoiceEncoder::VoiceEncoder(std::unique_ptr<OpusEncoder, OpusEncoderDeleter> encoder,
                           std::unique_ptr<NoiseSuppressor> denoiser)
    : encoder_(std::move(encoder)), denoiser_(std::move(denoiser)) {}

Result<VoiceEncoder> VoiceEncoder::create(std::unique_ptr<NoiseSuppressor> denoiser) {
    int error = OPUS_OK;
    std::unique_ptr<OpusEncoder, OpusEncoderDeleter> encoder(
        opus_encoder_create(voice_sample_rate, 1, OPUS_APPLICATION_VOIP, &error));
    if (error != OPUS_OK || !encoder) return failure(opus_strerror(error));
    // The request codes of OPUS_SET_BITRATE and OPUS_SET_COMPLEXITY, with
    // their arguments typed as the codec reads them.
    error = opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE_REQUEST, voice_bitrate);
    if (error != OPUS_OK) return failure(opus_strerror(error));
    error = opus_encoder_ctl(encoder.get(), OPUS_SET_COMPLEXITY_REQUEST, voice_complexity);
    if (error != OPUS_OK) return failure(opus_strerror(error));
    return VoiceEncoder(std::move(encoder), std::move(denoiser));
}

std::vector<OpusPacket> VoiceEncoder::encode(std::span<const float> samples, float gain, bool suppress_noise,
                                             bool transmit) {
    // Measured per call, after gain and clamping but before noise suppression; a call without
    // samples leaves it at 0.
    peak_level_ = 0;
    for (float sample : samples) {
        // A NaN (from the device or the gain) has no place in -1..1: silence.
        const float gained = sample * gain;
        const float value = std::isnan(gained) ? 0.0f : std::clamp(gained, -1.0f, 1.0f);
        if (std::abs(value) > peak_level_) peak_level_ = std::abs(value);
        input_.push_back(value);
    }

    std::size_t used = 0;
    for (; used + noise_frame_samples <= input_.size(); used += noise_frame_samples) {
        const std::span<const float, noise_frame_samples> frame(input_.data() + used, noise_frame_samples);
        if (suppress_noise) {
            std::array<float, noise_frame_samples> scaled{};
            std::array<float, noise_frame_samples> cleaned{};
            for (std::size_t index = 0; index < noise_frame_samples; ++index) scaled[index] = frame[index] * sixteen_bit_scale;
            // The suppressor works at 16-bit scale, hence the scaling before and after. It must be
            // present whenever suppress_noise is true, as the pointer is not tested.
            denoiser_->process(scaled, cleaned);
            for (float value : cleaned) processed_.push_back(value / sixteen_bit_scale);
        } else {
            processed_.insert(processed_.end(), frame.begin(), frame.end());
        }
    }
    // Only whole frames leave the buffer. With a noise frame of 480, for example, 1000 waiting
    // samples would use 960 and keep 40 for the next call.
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(used));

    std::vector<OpusPacket> packets;
    std::size_t encoded = 0;
    for (; encoded + voice_frame_samples <= processed_.size(); encoded += voice_frame_samples) {
        // Frames are used up even when nothing is sent; otherwise old sound would pile up and go
        // out once transmitting began.
        if (!transmit) continue;
        std::array<uint8_t, max_opus_packet_bytes> buffer{};
        const opus_int32 length = opus_encode_float(encoder_.get(), processed_.data() + encoded,
                                                    static_cast<int>(voice_frame_samples), buffer.data(),
                                                    static_cast<opus_int32>(buffer.size()));
        if (length <= 0) continue;
        packets.emplace_back(buffer.begin(), buffer.begin() + length);
    }
    processed_.erase(processed_.begin(), processed_.begin() + static_cast<std::ptrdiff_t>(encoded));
    return packets;
}

VoiceDecoder::VoiceDecoder(std::unique_ptr<OpusDecoder, OpusDecoderDeleter> decoder) : decoder_(std::move(decoder)) {}

Result<VoiceDecoder> VoiceDecoder::create() {
    int error = OPUS_OK;
    std::unique_ptr<OpusDecoder, OpusDecoderDeleter> decoder(opus_decoder_create(voice_sample_rate, 1, &error));
    if (error != OPUS_OK || !decoder) return failure(opus_strerror(error));
    return VoiceDecoder(std::move(decoder));
}

std::vector<float> VoiceDecoder::decode(uint16_t seq, std::span<const uint8_t> opus) {
    std::vector<float> samples;
    if (last_seq_) {
        // The 16-bit difference survives the wrap of the numbering: after 65535, packet 1 gives 2,
        // meaning one packet was lost.
        const auto difference = static_cast<int16_t>(static_cast<uint16_t>(seq - *last_seq_));
        if (difference < -late_packet_window) {
            // Numbering that starts again far behind is a new talker's (or a
            // restarted client's) stream: heard at once, from a fresh codec.
            opus_decoder_ctl(decoder_.get(), OPUS_RESET_STATE);
            last_seq_.reset();
        } else if (difference <= 0) {
            // A duplicate or slightly late packet: its place in the sound has already passed.
            return samples;
        }
    }
    if (last_seq_) {
        const auto difference = static_cast<int16_t>(static_cast<uint16_t>(seq - *last_seq_));
        if (difference >= 2 && difference <= 4) {
            // Concealed frames go in before the new packet to keep time order. A difference of 4
            // fills three frames; a larger gap is not filled.
            for (int lost = 1; lost < difference; ++lost) append_decoded(decoder_.get(), nullptr, 0, samples);
        }
    }
    last_seq_ = seq;
    // An empty packet still advances the numbering but adds no sound; passed on, its length of 0
    // would ask Opus for concealment.
    if (!opus.empty()) {
        append_decoded(decoder_.get(), opus.data(), static_cast<opus_int32>(opus.size()), samples);
    }
    return samples;
}

}  // namespace varlo::audio
