// mix_chunk runs on the audio thread under the shared lock and must never
// ask the heap for memory: this program's operator new counts calls while a
// chunk is mixed under a full load (one-shots ending, loops, voice streams
// starting, playing and running dry).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "audio/mixer.hpp"

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
}  // namespace

// The replaced global allocation functions pair malloc with free on purpose;
// GCC cannot see that they are the pair and warns at every use.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace varlo::audio {
namespace {

TEST(MixerAllocation, MixChunkAllocatesNothing) {
    Mixer mixer;
    for (int index = 0; index < 40; ++index) {
        auto sound = std::make_shared<Sound>();
        sound->rate = index % 2 == 0 ? 44100 : 22050;
        sound->channels = static_cast<uint16_t>(index % 2 == 0 ? 2 : 1);
        sound->samples.assign(static_cast<std::size_t>(200 + index * 50) * sound->channels, 0.1f);
        play_sound_locked(mixer, sound, 0.5f, 1.0f);
    }
    std::vector<LoopRequest> loops;
    for (uint32_t key = 0; key < 8; ++key) {
        loops.push_back({std::make_shared<Sound>(Sound{std::vector<float>(300, 0.1f), 48000, 1}), key, 1.0f});
    }
    set_loops_locked(mixer, loops);
    for (uint32_t talker = 0; talker < 4; ++talker) {
        queue_voice_locked(mixer, talker, std::vector<float>(2880 + talker * 300, 0.1f), 1.0f);
    }
    queue_voice_locked(mixer, 9, {}, 1.0f);  // never starts: removed
    std::vector<float> output(480 * 2);

    counting = true;
    for (int chunk = 0; chunk < 12; ++chunk) mix_chunk(mixer, output, 2);
    counting = false;

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_TRUE(mixer.playing.empty());
    EXPECT_TRUE(mixer.voices.empty());
}

}  // namespace
}  // namespace varlo::audio
