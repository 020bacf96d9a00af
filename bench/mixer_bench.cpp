// mix_chunk under a full load: 32 one-shots (half stereo 44.1 kHz, half mono
// 22.05 kHz), 16 loops and 4 started voice streams, for a standard period of
// 480 stereo frames and a low-latency one of 128. Targets: 100 µs and 30 µs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/mixer.hpp"

using namespace varlo::audio;

namespace {

SharedSound noise_sound(uint32_t rate, uint16_t channels, std::size_t frames) {
    auto sound = std::make_shared<Sound>();
    sound->rate = rate;
    sound->channels = channels;
    sound->samples.resize(frames * channels);
    for (std::size_t index = 0; index < sound->samples.size(); ++index) {
        // The index counts samples and not frames, so in a stereo sound the two channels of a
        // frame lie 0.01 radians apart on the sine.
        sound->samples[index] = 0.01f * static_cast<float>(std::sin(static_cast<double>(index) * 0.01));
    }
    return sound;
}

// Brings the mixer back to full load. It runs once before the timing and again after every block,
// so each part adds only when something has run low.
void fill(Mixer& mixer, const std::vector<SharedSound>& one_shots, const std::vector<LoopRequest>& loops) {
    // Tested once for the whole batch: room for a single sound is enough to start all 32 again.
    if (mixer.playing.size() < max_playing_sounds) {
        for (const SharedSound& sound : one_shots) play_sound_locked(mixer, sound, 0.5f, 1.0f);
    }
    set_loops_locked(mixer, loops);
    const std::vector<float> voice(2048, 0.01f);
    for (uint32_t talker = 0; talker < 4; ++talker) {
        // Looked up anew for each talker, as queuing voice for one can add a stream to
        // mixer.voices.
        const VoiceStream* stream = nullptr;
        for (const VoiceStream& existing : mixer.voices) {
            if (existing.talker_id == talker) stream = &existing;
        }
        // A talker with no stream, or with fewer than 4096 samples left, gets 2048 more: 4095
        // becomes 6143, while 4096 is left alone.
        if (stream == nullptr || stream->samples.size() < 4096) queue_voice_locked(mixer, talker, voice, 1.0f);
    }
}

void mix_block(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    std::vector<SharedSound> one_shots;
    // Ten seconds each at the sound's own rate, so a one-shot lasts over many blocks before it has
    // to be started again.
    for (int index = 0; index < 16; ++index) one_shots.push_back(noise_sound(44100, 2, 44100 * 10));
    for (int index = 0; index < 16; ++index) one_shots.push_back(noise_sound(22050, 1, 22050 * 10));
    std::vector<LoopRequest> loops;
    for (uint32_t key = 0; key < 16; ++key) loops.push_back({noise_sound(44100, 1, 44100), key, 0.5f});
    Mixer mixer;
    // Two floats a frame for the stereo output: 960 for a period of 480 frames, 256 for one of
    // 128.
    std::vector<float> output(frames * 2);
    fill(mixer, one_shots, loops);
    for (auto _ : state) {
        mix_chunk(mixer, output, 2);
        benchmark::DoNotOptimize(output.data());
        // The refill is kept out of the measured time, which then covers mix_chunk alone.
        state.PauseTiming();
        fill(mixer, one_shots, loops);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(mix_block)->Arg(480)->Arg(128)->Unit(benchmark::kMicrosecond);
