/*
 * Mixes one-shots, loops and each talker's voice into one interleaved float buffer. mix_chunk
 * clears the buffer, lets every source add itself at its own volume times the master volume, and
 * clamps the sum last. A source keeps a fractional read position that advances by a fixed step per
 * output frame, which is how differing sample rates and pitch are handled. The _locked functions
 * and mix_chunk rely on the caller holding SharedMixer's lock; the four functions at the end take
 * it and forward. Steps of one-shots and loops are worked out from out_rate when the sound is
 * added, so reset_mixer_locked has to run before sounds meant for a new device rate.
 */
#include "audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/numeric.hpp"

namespace varlo::audio {
namespace {

// A read position as a frame index: negative and NaN positions give 0.
std::size_t truncated(double position) { return saturating_cast<std::size_t>(position); }

// A volume as the mixer keeps it: NaN and anything not above 0 is silence.
float non_negative(float volume) { return volume > 0 ? volume : 0.0f; }

// Source frames to advance per output frame: a 24,000 Hz sound on a 48,000 Hz device gives 0.5. An
// output rate of 0 counts as 1 to avoid dividing by zero.
double rate_ratio(uint32_t sound_rate, uint32_t out_rate) {
    return static_cast<double>(sound_rate) / static_cast<double>(out_rate == 0 ? 1 : out_rate);
}

// fmod(position, length) for a position already in 0 .. length advanced by a
// step: below 2 × length one exact subtraction gives the same bits, and fmod
// itself costs more than the rest of a loop's frame.
double wrapped(double position, double length) {
    if (position < length) return position;
    // With length 100, 100.5 becomes 0.5 here. A step longer than the loop can land further out:
    // with length 3, 6.5 goes to fmod and also gives 0.5.
    if (position < 2 * length) return position - length;
    return std::fmod(position, length);
}

float sample_or_zero(const std::vector<float>& samples, std::size_t index) {
    return index < samples.size() ? samples[index] : 0.0f;
}

// One-shots and loops reach the first two channels only; a mono device gets
// the average of left and right.
template <bool MonoOut>
void add_to_frame(float* frame, float left, float right, float gain) {
    if constexpr (MonoOut) {
        frame[0] += (left + right) * 0.5f * gain;
    } else {
        // Two slots exist here: this branch serves channel counts other than 1, and mix_chunk has
        // already turned 0 into 1.
        frame[0] += left * gain;
        frame[1] += right * gain;
    }
}

// The inner loops are written once per layout, so that the per-frame work
// has no layout branches: a full load must mix well inside one period.
template <bool Stereo, bool MonoOut>
void mix_one_shot_frames(PlayingSound& playing, std::span<float> output, uint32_t channels, std::size_t out_frames,
                         float gain) {
    const std::vector<float>& samples = playing.sound->samples;
    const std::size_t frames = playing.sound->frame_count();
    float* frame_out = output.data();
    for (std::size_t frame = 0; frame < out_frames; ++frame, frame_out += channels) {
        const std::size_t i = truncated(playing.position);
        // The position is left at or past the end, which is what mix_chunk looks for when it
        // removes finished sounds.
        if (i >= frames) break;
        // Weight of the next frame in a linear blend: position 10.25 gives i = 10 and t = 0.25, so
        // samples 0.2 and 0.6 mix to 0.3.
        const float t = static_cast<float>(playing.position - static_cast<double>(i));
        const bool has_next = i + 1 < frames;
        float left = 0;
        float right = 0;
        if constexpr (Stereo) {
            const std::size_t now = 2 * i;
            // The last frame blends with itself, holding its value instead of reading past the
            // end.
            const std::size_t next = has_next ? now + 2 : now;
            const float left_a = sample_or_zero(samples, now);
            const float right_a = sample_or_zero(samples, now + 1);
            left = left_a + (sample_or_zero(samples, next) - left_a) * t;
            right = right_a + (sample_or_zero(samples, next + 1) - right_a) * t;
        } else {
            const float a = samples[i];
            const float b = has_next ? samples[i + 1] : a;
            left = right = a + (b - a) * t;
        }
        add_to_frame<MonoOut>(frame_out, left, right, gain);
        playing.position += playing.step;
    }
}

void mix_one_shot(PlayingSound& playing, std::span<float> output, uint32_t channels, std::size_t out_frames,
                  float master) {
    const float gain = playing.volume * master;
    // Any channel count other than 1 is read as left and right pairs. The four conditions below
    // exclude each other, so the sound is mixed and advanced once.
    const bool stereo = playing.sound->channels != 1;
    if (stereo && channels == 1) mix_one_shot_frames<true, true>(playing, output, channels, out_frames, gain);
    if (stereo && channels != 1) mix_one_shot_frames<true, false>(playing, output, channels, out_frames, gain);
    if (!stereo && channels == 1) mix_one_shot_frames<false, true>(playing, output, channels, out_frames, gain);
    if (!stereo && channels != 1) mix_one_shot_frames<false, false>(playing, output, channels, out_frames, gain);
}

template <bool Stereo, bool MonoOut>
void mix_loop_frames(LoopingSound& loop, std::span<float> output, uint32_t channels, std::size_t out_frames,
                     float gain) {
    const std::vector<float>& samples = loop.sound->samples;
    const std::size_t frames = loop.sound->frame_count();
    const double length = static_cast<double>(frames);
    float* frame_out = output.data();
    for (std::size_t frame = 0; frame < out_frames; ++frame, frame_out += channels) {
        // Loops take the frame at or below the position without blending, unlike one-shots.
        std::size_t i = truncated(loop.position);
        if (i >= frames) i %= frames;  // the position is kept below the length; a division per frame is dear
        float left = 0;
        float right = 0;
        if constexpr (Stereo) {
            left = sample_or_zero(samples, 2 * i);
            right = sample_or_zero(samples, 2 * i + 1);
        } else {
            left = right = samples[i];
        }
        add_to_frame<MonoOut>(frame_out, left, right, gain);
        loop.position = wrapped(loop.position + loop.step, length);
    }
}

void mix_loop(LoopingSound& loop, std::span<float> output, uint32_t channels, std::size_t out_frames, float master) {
    // An empty sound has to stop here, because the modulo by the frame count would divide by zero.
    if (loop.sound->frame_count() == 0) return;
    const float gain = loop.volume * master;
    const bool stereo = loop.sound->channels != 1;
    if (stereo && channels == 1) mix_loop_frames<true, true>(loop, output, channels, out_frames, gain);
    if (stereo && channels != 1) mix_loop_frames<true, false>(loop, output, channels, out_frames, gain);
    if (!stereo && channels == 1) mix_loop_frames<false, true>(loop, output, channels, out_frames, gain);
    if (!stereo && channels != 1) mix_loop_frames<false, false>(loop, output, channels, out_frames, gain);
}

}  // namespace

// play_sound_locked makes room before it adds, so the list stays within this capacity and starting
// a sound never reallocates it.
Mixer::Mixer() { playing.reserve(max_playing_sounds); }

void play_sound_locked(Mixer& mixer, SharedSound sound, float volume, float pitch) {
    if (!sound) return;
    if (mixer.playing.size() >= max_playing_sounds) mixer.playing.erase(mixer.playing.begin());
    // A NaN pitch would leave the read position NaN for good; it plays at
    // normal speed instead.
    const float clamped_pitch = std::isnan(pitch) ? 1.0f : std::clamp(pitch, 0.05f, 20.0f);
    // The rate is read before the sound is moved into the list. Pitch 2 on a 24,000 Hz sound at
    // 48,000 Hz output gives a step of 1.
    const double step = static_cast<double>(clamped_pitch) * rate_ratio(sound->rate, mixer.out_rate);
    mixer.playing.push_back(PlayingSound{std::move(sound), 0.0, step, non_negative(volume)});
}

// Replaces the whole loop set. A loop that is requested again continues from where it was with the
// new volume; one that is not requested stops.
void set_loops_locked(Mixer& mixer, std::span<const LoopRequest> requests) {
    std::vector<LoopingSound> old = std::exchange(mixer.loops, {});
    mixer.loops.reserve(requests.size());
    for (const LoopRequest& request : requests) {
        if (!request.sound) continue;
        double position = 0;
        double step = rate_ratio(request.sound->rate, mixer.out_rate);
        auto same = std::find_if(old.begin(), old.end(), [&](const LoopingSound& loop) {
            // Both must match: the same key with another sound starts from the beginning, since
            // the old position belongs to a different recording.
            return loop.key == request.key && loop.sound == request.sound;
        });
        if (same != old.end()) {
            position = same->position;
            step = same->step;
            *same = std::move(old.back());
            // The matched entry was overwritten with the last one, so this removes it from the old
            // set. Two equal requests therefore can't both continue the same old loop.
            old.pop_back();
        }
        mixer.loops.push_back(LoopingSound{request.key, request.sound, position, step, non_negative(request.volume)});
    }
}

void set_master_volume_locked(Mixer& mixer, float volume) {
    // NaN compares false both ways; it is kept out like a negative volume.
    mixer.master_volume = volume > 0 ? std::min(volume, 1.0f) : 0.0f;
}

void queue_voice_locked(Mixer& mixer, uint32_t talker_id, std::span<const float> samples, float volume) {
    auto stream = std::find_if(mixer.voices.begin(), mixer.voices.end(),
                               [&](const VoiceStream& voice) { return voice.talker_id == talker_id; });
    if (stream == mixer.voices.end()) {
        mixer.voices.emplace_back();
        // Adding an element may move the vector's storage, so the iterator is taken afresh.
        stream = mixer.voices.end() - 1;
        stream->talker_id = talker_id;
    }
    stream->samples.append(samples);
    // The volume belongs to the stream, not to these samples, so it also applies to those already
    // waiting.
    stream->volume = non_negative(volume);
    if (stream->samples.size() > voice_queue_limit) {
        // With 14,500 samples queued, the oldest 11,620 go and 2,880 remain, which brings the
        // delay back down.
        stream->samples.drop_front(stream->samples.size() - voice_start_samples);
    }
}

void reset_mixer_locked(Mixer& mixer, uint32_t device_rate) {
    mixer.playing.clear();
    // Emptying the lists also discards every step computed for the previous output rate.
    mixer.voices.clear();
    mixer.loops.clear();
    mixer.out_rate = device_rate == 0 ? 1 : device_rate;
    mixer.master_volume = 1.0f;
}

bool mix_voice(const MixContext& context, VoiceStream& stream) {
    if (!stream.started) {
        // Still gathering: 2,000 queued samples add no sound but keep the stream in the list,
        // while an empty stream is dropped.
        if (stream.samples.size() < voice_start_samples) return !stream.samples.empty();
        stream.started = true;
    }
    const double step = static_cast<double>(voice_rate) / static_cast<double>(context.out_rate == 0 ? 1 : context.out_rate);
    const float gain = context.master_volume * stream.volume;
    const uint32_t channels = context.channels == 0 ? 1 : context.channels;
    const std::size_t frames = context.output.size() / channels;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const std::size_t i = truncated(stream.position);
        // Blending needs a following sample, so the stream ends when only one is left. Frames
        // already added stay in the output, and later voice from this talker waits for a full
        // start amount again.
        if (i + 1 >= stream.samples.size()) {
            stream.samples.clear();
            stream.position = 0;
            stream.started = false;
            return false;
        }
        const float a = stream.samples[i];
        const float b = stream.samples[i + 1];
        const float value = (a + (b - a) * static_cast<float>(stream.position - static_cast<double>(i))) * gain;
        // Voice goes to every channel, unlike one-shots and loops.
        for (uint32_t channel = 0; channel < channels; ++channel) context.output[frame * channels + channel] += value;
        stream.position += step;
    }
    // Drops the whole samples already passed and keeps the fraction, so the next chunk continues
    // seamlessly: position 441.75 drops 441 and leaves 0.75. The last step may pass the end of the
    // queue, hence the minimum.
    const std::size_t consumed = std::min(truncated(stream.position), stream.samples.size());
    stream.samples.drop_front(consumed);
    stream.position -= static_cast<double>(consumed);
    return true;
}

void mix_chunk(Mixer& mixer, std::span<float> output, uint32_t channels) {
    if (channels == 0) channels = 1;
    std::fill(output.begin(), output.end(), 0.0f);
    // Samples that don't fill a frame stay zero: 7 samples on 2 channels make 3 frames.
    const std::size_t frames = output.size() / channels;
    const float master = mixer.master_volume;

    for (PlayingSound& playing : mixer.playing) mix_one_shot(playing, output, channels, frames, master);
    std::erase_if(mixer.playing, [](const PlayingSound& playing) {
        return truncated(playing.position) >= playing.sound->frame_count();
    });

    for (LoopingSound& loop : mixer.loops) mix_loop(loop, output, channels, frames, master);

    const MixContext context{output, channels, mixer.out_rate, master};
    // The mixing happens inside the predicate, which runs once for each stream.
    std::erase_if(mixer.voices, [&](VoiceStream& voice) { return !mix_voice(context, voice); });

    // Clamping waits until everything is summed, so that opposite signs can cancel: 0.8 + 0.7 -
    // 0.6 gives 0.9 untouched, while 0.7 + 0.7 is cut to 1.
    for (float& sample : output) sample = std::clamp(sample, -1.0f, 1.0f);
}

void play_sound(SharedMixer& mixer, SharedSound sound, float volume, float pitch) {
    // std::mutex is not recursive: code that already holds the lock has to call the _locked form,
    // here and in the functions below.
    std::lock_guard guard(mixer.lock());
    play_sound_locked(mixer.locked(), std::move(sound), volume, pitch);
}

void set_loops(SharedMixer& mixer, std::span<const LoopRequest> requests) {
    std::lock_guard guard(mixer.lock());
    set_loops_locked(mixer.locked(), requests);
}

void set_master_volume(SharedMixer& mixer, float volume) {
    std::lock_guard guard(mixer.lock());
    set_master_volume_locked(mixer.locked(), volume);
}

void queue_voice(SharedMixer& mixer, uint32_t talker_id, std::span<const float> samples, float volume) {
    // The lock spans both the search and the append, because mix_chunk removes finished streams
    // and could shift the one found.
    std::lock_guard guard(mixer.lock());
    queue_voice_locked(mixer.locked(), talker_id, samples, volume);
}

}  // namespace varlo::audio
