#pragma once

// Everything the client currently hears: one-shot sounds, the loop set of
// this frame, and one queue of decoded voice per talker, mixed in software
// into interleaved float output.
//
// The main thread changes it through play_sound, set_loops,
// set_master_volume and queue_voice; the "audio" thread asks for output with
// mix_chunk. Both go through the one lock of SharedMixer, the only lock the
// client shares between threads; every operation is short.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "audio/sample_ring.hpp"
#include "audio/sound.hpp"

namespace varlo::audio {

// One-shots beyond this push out the oldest.
inline constexpr std::size_t max_playing_sounds = 32;
// Voice is mono at this rate, whatever the device runs at.
inline constexpr uint32_t voice_rate = 48000;
// A new voice stream waits silently for 60 ms of samples before it starts.
inline constexpr std::size_t voice_start_samples = 2880;
// A queue past 300 ms (a fast sender or a stall) is cut back to its newest 60 ms.
inline constexpr std::size_t voice_queue_limit = 14400;

struct PlayingSound {
    SharedSound sound;
    double position = 0;  // source frames
    double step = 1;      // source frames per output frame
    float volume = 0;     // never negative
};

struct LoopingSound {
    uint32_t key = 0;
    SharedSound sound;
    double position = 0;  // kept inside 0 .. frame count
    double step = 1;
    float volume = 0;
};

struct VoiceStream {
    SampleRing samples;   // mono 48 kHz, oldest first
    double position = 0;  // relative to the oldest queued sample
    uint32_t talker_id = 0;
    float volume = 1;
    bool started = false;
};

struct LoopRequest {
    SharedSound sound;
    uint32_t key = 0;
    float volume = 0;
};

struct Mixer {
    Mixer();

    std::vector<PlayingSound> playing;  // oldest first
    std::vector<VoiceStream> voices;    // in order of creation
    std::vector<LoopingSound> loops;    // in the caller's order
    uint32_t out_rate = 48000;
    float master_volume = 1.0f;
};

// What mix_voice writes into.
struct MixContext {
    std::span<float> output;
    uint32_t channels = 1;
    uint32_t out_rate = 48000;
    float master_volume = 1.0f;
};

// The operations on a mixer whose lock the caller holds.
void play_sound_locked(Mixer& mixer, SharedSound sound, float volume, float pitch);
void set_loops_locked(Mixer& mixer, std::span<const LoopRequest> requests);
void set_master_volume_locked(Mixer& mixer, float volume);
void queue_voice_locked(Mixer& mixer, uint32_t talker_id, std::span<const float> samples, float volume);
// Empties every list and sets the device's rate (1 for a rate of 0) and a
// master volume of 1, as when the output device opens.
void reset_mixer_locked(Mixer& mixer, uint32_t device_rate);

// Fills `output` with the next output.size() / channels frames, interleaved;
// a channel count of 0 counts as 1. Allocates nothing.
void mix_chunk(Mixer& mixer, std::span<float> output, uint32_t channels);
// Adds one voice stream to the output; false when the stream is finished and
// leaves the list.
bool mix_voice(const MixContext& context, VoiceStream& stream);

// The mixer behind its lock, shared by the main and the "audio" thread.
class SharedMixer {
public:
    std::mutex& lock() { return mutex_; }
    // The mixer itself; only while lock() is held.
    Mixer& locked() { return mixer_; }

private:
    std::mutex mutex_;
    Mixer mixer_;
};

// The control operations; each takes the lock for its whole duration.
void play_sound(SharedMixer& mixer, SharedSound sound, float volume, float pitch);
void set_loops(SharedMixer& mixer, std::span<const LoopRequest> requests);
void set_master_volume(SharedMixer& mixer, float volume);
void queue_voice(SharedMixer& mixer, uint32_t talker_id, std::span<const float> samples, float volume);

}  // namespace varlo::audio
