// Voice coding per 20 ms frame: gain, meter, noise suppression and Opus
// encoding of 960 samples (target 0.4 ms), and one packet's decode (target
// 0.05 ms); the bytes per packet are reported too.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/voice.hpp"

using namespace varlo;
using namespace varlo::audio;

namespace {

std::vector<float> speech_like(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t index = 0; index < count; ++index) {
        const double t = static_cast<double>(index) / 48000.0;
        samples[index] = static_cast<float>(0.2 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * t)) *
                                            (std::sin(2 * std::numbers::pi * 180 * t) + 0.3 * std::sin(2 * std::numbers::pi * 1250 * t)));
    }
    return samples;
}

void encode_frame(benchmark::State& state) {
    Result<VoiceEncoder> encoder = VoiceEncoder::create();
    const std::vector<float> speech = speech_like(48000);
    std::size_t offset = 0;
    std::size_t bytes = 0;
    std::size_t packets = 0;
    for (auto _ : state) {
        const std::span<const float> frame(speech.data() + offset, voice_frame_samples);
        offset = (offset + voice_frame_samples) % (speech.size() - voice_frame_samples);
        for (const OpusPacket& packet : encoder->encode(frame, 1.5f, true, true)) {
            bytes += packet.size();
            ++packets;
        }
    }
    state.counters["bytes_per_packet"] = packets == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(packets);
}

void decode_packet(benchmark::State& state) {
    Result<VoiceEncoder> encoder = VoiceEncoder::create();
    const std::vector<OpusPacket> packets = encoder->encode(speech_like(48000), 1.0f, true, true);
    Result<VoiceDecoder> decoder = VoiceDecoder::create();
    uint16_t seq = 0;
    for (auto _ : state) {
        ++seq;
        benchmark::DoNotOptimize(decoder->decode(seq, packets[seq % packets.size()]));
    }
}

}  // namespace

BENCHMARK(encode_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(decode_packet)->Unit(benchmark::kMicrosecond);
