// The mixer's rules: one-shots, loops, voice queues, channel layouts,
// volumes and clamping, checked on small exact inputs.
#include "audio/mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace varlo::audio {
namespace {

// Feeds a Mixer one-shots, loops and voice samples, mixes short chunks on the test's own thread,
// and compares the output or the state left behind with values worked out by hand. The helpers
// build small sounds whose samples reveal the read position or the volume, and mix returns one
// chunk as a new vector. Positions, queues and volumes stay in the Mixer between chunks, so the
// order and the length of the mix calls within a test are part of what it checks.
SharedSound make(std::vector<float> samples, uint32_t rate, uint16_t channels) {
    auto sound = std::make_shared<Sound>();
    sound->samples = std::move(samples);
    sound->rate = rate;
    sound->channels = channels;
    return sound;
}

// With equal samples, interpolation gives the same value at any position inside the sound, so the
// output shows only volumes, sums and where the sound ends.
SharedSound constant(float value, std::size_t frames, uint32_t rate = 48000) {
    return make(std::vector<float>(frames, value), rate, 1);
}

// A mono ramp 0, 1, 2, ... scaled so that values stay below the clamp.
SharedSound ramp(std::size_t frames, uint32_t rate = 48000) {
    std::vector<float> samples(frames);
    // Dividing by a power of two is exact in float, so a sample names its frame: 10/1024 can only
    // come from frame 10. Up to 1024 frames stay below 1.
    for (std::size_t index = 0; index < frames; ++index) samples[index] = static_cast<float>(index) / 1024.0f;
    return make(std::move(samples), rate, 1);
}

std::vector<float> mix(Mixer& mixer, std::size_t frames, uint32_t channels = 2) {
    // 99 lies far outside the clamped range, so a sample that mix_chunk failed to overwrite, or
    // merely added to, shows up in the comparisons.
    std::vector<float> output(frames * channels, 99.0f);
    mix_chunk(mixer, output, channels);
    return output;
}

TEST(Mixer, ThirtyThirdOneShotPushesOutTheOldest) {
    Mixer mixer;
    std::vector<SharedSound> sounds;
    for (int index = 0; index < 33; ++index) {
        // 1000 frames outlast the 10 mixed below, so a sound can leave the list only by being
        // pushed out.
        sounds.push_back(constant(0.001f, 1000));
        play_sound_locked(mixer, sounds.back(), 1.0f, 1.0f);
    }
    ASSERT_EQ(mixer.playing.size(), 32u);
    // The oldest entry goes and the others keep their order: sounds[1] moves to the front and the
    // newest is last.
    EXPECT_EQ(mixer.playing.front().sound, sounds[1]);
    EXPECT_EQ(mixer.playing.back().sound, sounds[32]);
    EXPECT_EQ(sounds[0].use_count(), 1);  // released by the mixer
    (void)mix(mixer, 10);
    // At 48000 Hz and pitch 1 the step is exactly 1, so ten frames give exactly 10.0 with no
    // rounding.
    for (const PlayingSound& playing : mixer.playing) EXPECT_EQ(playing.position, 10.0);
}

// The step is the clamped pitch times the sound's rate over the output rate, which is 48000 in a
// new Mixer: 22050 / 48000 = 0.459375, and pitch 2 doubles it to 0.91875. The lower limit is
// written as a float turned into a double because that differs from the double 0.05 and the
// comparison is exact. A NaN pitch counts as 1, not as a limit.
TEST(Mixer, PitchIsClampedAndTheStepCombinesPitchAndRate) {
    struct Case {
        float pitch;
        uint32_t rate;
        double step;
    };
    const Case cases[] = {
        {0.0f, 48000, static_cast<double>(0.05f)},
        {100.0f, 48000, 20.0},
        {1.0f, 48000, 1.0},
        {1.0f, 22050, 0.459375},
        {2.0f, 22050, 0.91875},
        {-3.0f, 48000, static_cast<double>(0.05f)},
        {std::numeric_limits<float>::quiet_NaN(), 48000, 1.0},
    };
    for (const Case& c : cases) {
        Mixer mixer;
        play_sound_locked(mixer, constant(0.1f, 100, c.rate), 1.0f, c.pitch);
        ASSERT_EQ(mixer.playing.size(), 1u);
        EXPECT_EQ(mixer.playing[0].step, c.step) << "pitch " << c.pitch << " rate " << c.rate;
    }
}

TEST(Mixer, OneSourceFramePerOutputFrameAtTheDeviceRate) {
    Mixer mixer;
    play_sound_locked(mixer, ramp(64), 1.0f, 1.0f);
    const std::vector<float> output = mix(mixer, 8);
    for (std::size_t frame = 0; frame < 8; ++frame) {
        // A mono sound goes to both sides, so left (2 * frame) and right (2 * frame + 1) carry the
        // same sample.
        EXPECT_FLOAT_EQ(output[2 * frame], static_cast<float>(frame) / 1024.0f);
        EXPECT_FLOAT_EQ(output[2 * frame + 1], static_cast<float>(frame) / 1024.0f);
    }
}

TEST(Mixer, SlowerSoundIsInterpolatedBetweenNeighbouringFrames) {
    Mixer mixer;
    play_sound_locked(mixer, ramp(64, 22050), 1.0f, 1.0f);
    const std::vector<float> output = mix(mixer, 16, 1);
    for (std::size_t frame = 0; frame < 16; ++frame) {
        const double position = static_cast<double>(frame) * 0.459375;
        const auto i = static_cast<std::size_t>(position);
        const float t = static_cast<float>(position - static_cast<double>(i));
        const float a = static_cast<float>(i) / 1024.0f;
        const float b = static_cast<float>(i + 1) / 1024.0f;
        // One output channel gets the average of left and right, which are equal for a mono sound.
        // For frame 3 the position is 1.378125, so i = 1, t = 0.378125 and the expected value is
        // 1.378125 / 1024.
        EXPECT_FLOAT_EQ(output[frame], ((a + (b - a) * t) + (a + (b - a) * t)) * 0.5f) << frame;
    }
    // The position keeps its fraction between chunks: 16 steps end at 7.35. Rounding it to a whole
    // frame here would make a click at each chunk border.
    EXPECT_DOUBLE_EQ(mixer.playing[0].position, 16 * 0.459375);
}

TEST(Mixer, OneShotShorterThanAChunkEndsInsideItAndIsRemoved) {
    Mixer mixer;
    play_sound_locked(mixer, constant(0.25f, 5), 1.0f, 1.0f);
    const std::vector<float> output = mix(mixer, 10);
    // Frames 0 to 4 play and 5 to 9 must be plain silence, not a held last value.
    for (std::size_t frame = 0; frame < 10; ++frame) EXPECT_EQ(output[2 * frame], frame < 5 ? 0.25f : 0.0f);
    EXPECT_TRUE(mixer.playing.empty());
}

TEST(Mixer, LastFrameOfAMonoSoundHoldsItsValue) {
    Mixer mixer;
    // The positions are 0, 0.5, 1, 1.5 and 2. At 1.5 the sound is still inside its last frame but
    // has no right neighbour to blend with; at 2 it has ended.
    play_sound_locked(mixer, make({0.0f, 0.5f}, 24000, 1), 1.0f, 1.0f);  // step 0.5
    const std::vector<float> output = mix(mixer, 5, 1);
    EXPECT_FLOAT_EQ(output[0], 0.0f);
    EXPECT_FLOAT_EQ(output[1], 0.25f);
    EXPECT_FLOAT_EQ(output[2], 0.5f);
    EXPECT_FLOAT_EQ(output[3], 0.5f);  // no next frame: the current one
    EXPECT_FLOAT_EQ(output[4], 0.0f);
}

TEST(Mixer, StereoOnMonoAveragesAndWideDevicesGetOneShotsOnTheFirstTwoChannels) {
    Mixer mixer;
    play_sound_locked(mixer, make({0.2f, 0.6f, 0.2f, 0.6f}, 48000, 2), 1.0f, 1.0f);
    // One channel takes (0.2 + 0.6) / 2 = 0.4, so neither side of a stereo sound is lost.
    EXPECT_FLOAT_EQ(mix(mixer, 1, 1)[0], 0.4f);

    Mixer wide;
    const SharedSound stereo = make({0.2f, 0.6f, 0.2f, 0.6f, 0.2f, 0.6f}, 48000, 2);
    play_sound_locked(wide, stereo, 1.0f, 1.0f);
    // The loop is a single stereo frame, so it repeats at once and adds 0.1 to both sides in each
    // frame.
    const LoopRequest loop{make({0.1f, 0.1f}, 48000, 2), 7, 1.0f};
    set_loops_locked(wide, std::span(&loop, 1));
    // A voice stream waits for 2880 samples before it starts; 3000 let it play in the very first
    // chunk.
    const std::vector<float> voice(3000, 0.05f);
    queue_voice_locked(wide, 1, voice, 1.0f);
    const std::vector<float> output = mix(wide, 2, 6);
    for (std::size_t frame = 0; frame < 2; ++frame) {
        EXPECT_FLOAT_EQ(output[frame * 6 + 0], 0.2f + 0.1f + 0.05f);
        EXPECT_FLOAT_EQ(output[frame * 6 + 1], 0.6f + 0.1f + 0.05f);
        // Channels 2 to 5 carry the voice alone: speech goes to every channel, while one-shots and
        // loops stay on the first two.
        for (std::size_t channel = 2; channel < 6; ++channel) EXPECT_FLOAT_EQ(output[frame * 6 + channel], 0.05f);
    }
}

TEST(Mixer, PartialTrailingFrameStaysSilentAndZeroChannelsCountAsOne) {
    Mixer mixer;
    play_sound_locked(mixer, constant(0.5f, 100), 1.0f, 1.0f);
    // Five samples for two channels are two whole frames and one sample over. That last one must
    // become 0, since the old 9.0 would otherwise reach the device.
    std::vector<float> output(5, 9.0f);
    mix_chunk(mixer, output, 2);
    EXPECT_EQ(output, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.0f}));
    std::vector<float> mono(3, 9.0f);
    // With a channel count of 0 the three samples are three mono frames; this also keeps the frame
    // count from dividing by zero.
    mix_chunk(mixer, mono, 0);
    EXPECT_EQ(mono, (std::vector<float>{0.5f, 0.5f, 0.5f}));
}

TEST(Mixer, TwoLoudSoundsAreClampedToOne) {
    for (float value : {0.8f, -0.9f}) {
        Mixer mixer;
        play_sound_locked(mixer, constant(value, 10), 1.0f, 1.0f);
        play_sound_locked(mixer, constant(value, 10), 1.0f, 1.0f);
        // The third sound ends halfway, so the sum is 2.4 at first and 1.6 later (-2.7 and -1.8
        // for the negative value). Both are over the limit, and output[19], the right side of the
        // last frame, tests the second sum.
        play_sound_locked(mixer, constant(value, 5), 1.0f, 1.0f);
        const std::vector<float> output = mix(mixer, 10);
        EXPECT_EQ(output[0], value > 0 ? 1.0f : -1.0f);
        EXPECT_EQ(output[19], value > 0 ? 1.0f : -1.0f);
    }
    Mixer below;
    play_sound_locked(below, constant(0.4f, 10), 1.0f, 1.0f);
    play_sound_locked(below, constant(0.4f, 10), 1.0f, 1.0f);
    // 0.4 + 0.4 stays 0.8: the limit cuts off peaks and does not turn the mix down as sounds are
    // added.
    EXPECT_FLOAT_EQ(mix(below, 1)[0], 0.8f);  // no scaling below the limit
}

TEST(Mixer, VolumesNegativeOrNaNAreSilenceAndMasterIsClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float volume : {-1.0f, nan}) {
        Mixer mixer;
        play_sound_locked(mixer, constant(0.5f, 100), volume, 1.0f);
        const LoopRequest loop{constant(0.5f, 100), 1, volume};
        set_loops_locked(mixer, std::span(&loop, 1));
        const std::vector<float> voice(3000, 0.5f);
        queue_voice_locked(mixer, 3, voice, volume);
        // The volume is already 0 when stored, before any mixing. A NaN kept in one entry would
        // turn the whole sum into NaN, other sounds included.
        EXPECT_EQ(mixer.playing[0].volume, 0.0f);
        EXPECT_EQ(mixer.loops[0].volume, 0.0f);
        EXPECT_EQ(mixer.voices[0].volume, 0.0f);
        for (float sample : mix(mixer, 32)) EXPECT_EQ(sample, 0.0f);
    }
    struct Case {
        float given;
        float stored;
    };
    // Master volume is held between 0 and 1, and NaN becomes 0, so a bad setting mutes.
    for (const Case c : {Case{2.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{0.25f, 0.25f}, Case{nan, 0.0f}}) {
        Mixer mixer;
        set_master_volume_locked(mixer, c.given);
        EXPECT_EQ(mixer.master_volume, c.stored) << c.given;
    }
    Mixer quiet;
    set_master_volume_locked(quiet, 0.5f);
    play_sound_locked(quiet, constant(0.5f, 100), 0.5f, 1.0f);
    // Sample, sound volume and master volume multiply: 0.5 * 0.5 * 0.5 = 0.125.
    EXPECT_FLOAT_EQ(mix(quiet, 1)[0], 0.125f);
}

TEST(Mixer, LoopsFollowTheirKeyAndSound) {
    const SharedSound first = ramp(100);
    // Equal content in a second object: a loop is matched by the identity of its sound, not by its
    // samples.
    const SharedSound second = ramp(100);
    Mixer mixer;
    const LoopRequest request{first, 4, 1.0f};
    set_loops_locked(mixer, std::span(&request, 1));
    (void)mix(mixer, 10);
    // The same key and sound every frame: it carries on where it was.
    set_loops_locked(mixer, std::span(&request, 1));
    // Ten frames were mixed before the repeated request, so the next one is frame 10. A restart
    // would give 0 here.
    EXPECT_FLOAT_EQ(mix(mixer, 1)[0], 10.0f / 1024.0f);
    // Same key, another sound object (even with the same content): from 0.
    const LoopRequest changed{second, 4, 1.0f};
    set_loops_locked(mixer, std::span(&changed, 1));
    // Index 2 is the left side of the second frame. A restarted loop has 1/1024 there; one that
    // carried on from frame 11 would have 12/1024.
    EXPECT_FLOAT_EQ(mix(mixer, 2)[2], 1.0f / 1024.0f);
    // Another key with the same sound is another loop.
    const LoopRequest other_key{second, 5, 1.0f};
    set_loops_locked(mixer, std::span(&other_key, 1));
    // The loop under key 4 had already moved on by two frames, so position 0 shows that key 5 did
    // not take over its state.
    EXPECT_EQ(mixer.loops[0].position, 0.0);
    // Nothing requested: every loop stops.
    set_loops_locked(mixer, {});
    // The request list is the complete set of wanted loops, so an empty list stops them without a
    // separate call.
    EXPECT_TRUE(mixer.loops.empty());
    for (float sample : mix(mixer, 8)) EXPECT_EQ(sample, 0.0f);
}

TEST(Mixer, LoopsWrapWithoutInterpolationAndKeepOrderAcrossSwapRemoval) {
    // Lengths of 3, 1 and 2 frames give each loop its own wrap point. In the fourth frame they
    // read 0.1, 0.01 and 0.002, hence 0.112.
    const SharedSound a = make({0.1f, 0.2f, 0.3f}, 48000, 1);
    const SharedSound b = make({0.01f}, 48000, 1);
    const SharedSound c = make({0.001f, 0.002f}, 48000, 1);
    Mixer mixer;
    const std::vector<LoopRequest> three{{a, 1, 1.0f}, {b, 2, 1.0f}, {c, 3, 1.0f}};
    set_loops_locked(mixer, three);
    const std::vector<float> output = mix(mixer, 4, 1);
    EXPECT_FLOAT_EQ(output[0], 0.111f);
    EXPECT_FLOAT_EQ(output[1], 0.212f);
    EXPECT_FLOAT_EQ(output[2], 0.311f);
    EXPECT_FLOAT_EQ(output[3], 0.112f);  // wrapped
    // Keeping the last and the first: both continue, in the new order.
    const std::vector<LoopRequest> two{{c, 3, 1.0f}, {a, 1, 1.0f}};
    set_loops_locked(mixer, two);
    ASSERT_EQ(mixer.loops.size(), 2u);
    EXPECT_EQ(mixer.loops[0].sound, c);
    EXPECT_EQ(mixer.loops[0].position, 0.0);  // 4 mod 2
    EXPECT_EQ(mixer.loops[1].position, 1.0);  // 4 mod 3
    EXPECT_EQ(b.use_count(), 2);  // ours and the request list's: the mixer let go

    Mixer slow;
    const LoopRequest half{make({0.1f, 0.3f}, 24000, 1), 1, 1.0f};
    set_loops_locked(slow, std::span(&half, 1));
    // At half speed the positions are 0, 0.5, 1 and 1.5, and each reads the frame it lies in.
    // Interpolation would put 0.2 in the second place.
    EXPECT_EQ(mix(slow, 4, 1), (std::vector<float>{0.1f, 0.1f, 0.3f, 0.3f}));
}

TEST(Mixer, VoiceQueueBeyondThreeHundredMillisecondsKeepsTheNewest) {
    Mixer mixer;
    std::vector<float> first(14000);
    for (std::size_t index = 0; index < first.size(); ++index) first[index] = static_cast<float>(index);
    queue_voice_locked(mixer, 9, first, 1.0f);
    // 300 ms at 48000 Hz are 14400 samples, so 14000 are kept whole.
    EXPECT_EQ(mixer.voices[0].samples.size(), 14000u);
    std::vector<float> more(500);
    for (std::size_t index = 0; index < more.size(); ++index) more[index] = static_cast<float>(14000 + index);
    queue_voice_locked(mixer, 9, more, 0.5f);
    const SampleRing& queue = mixer.voices[0].samples;
    // 14000 + 500 = 14500 passes the limit, and the queue is cut to the newest 2880 samples (60
    // ms), not just to 14400. The first one kept is number 11620.
    ASSERT_EQ(queue.size(), 2880u);
    EXPECT_EQ(queue[0], 14500.0f - 2880.0f);
    EXPECT_EQ(queue[2879], 14499.0f);
    // The volume belongs to the stream and not to the samples: the latest call sets it for what is
    // already queued too.
    EXPECT_EQ(mixer.voices[0].volume, 0.5f);
}

TEST(Mixer, VoiceStartsAtSixtyMillisecondsAndLeavesWhenDry) {
    Mixer mixer;
    // One sample short of the 2880 needed. The stream stays silent but is kept, and mixing takes
    // nothing from its queue.
    const std::vector<float> almost(2879, 0.5f);
    queue_voice_locked(mixer, 1, almost, 1.0f);
    for (float sample : mix(mixer, 64)) EXPECT_EQ(sample, 0.0f);
    ASSERT_EQ(mixer.voices.size(), 1u);
    EXPECT_FALSE(mixer.voices[0].started);

    const float one = 0.5f;
    queue_voice_locked(mixer, 1, std::span(&one, 1), 1.0f);
    const std::vector<float> playing = mix(mixer, 64);
    EXPECT_TRUE(mixer.voices[0].started);
    for (float sample : playing) EXPECT_EQ(sample, 0.5f);
    // Once started, a stream at the device rate uses up one sample for each output frame, whatever
    // the number of channels.
    EXPECT_EQ(mixer.voices[0].samples.size(), 2880u - 64u);

    // Runs dry partway through a chunk: what was mixed stays, the stream goes.
    const std::vector<float> rest = mix(mixer, 3000);
    EXPECT_TRUE(mixer.voices.empty());
    // 2816 samples are left and a voice needs a second sample to go on, so they give 2815 frames:
    // frame 2814 is the last to sound and 2815 is silent.
    EXPECT_EQ(rest[2 * (2880 - 64 - 2)], 0.5f);
    EXPECT_EQ(rest[2 * (2880 - 64 - 1)], 0.0f);  // one sample left: removed there
}

TEST(Mixer, EmptyVoiceStreamThatNeverStartedIsRemoved) {
    Mixer mixer;
    queue_voice_locked(mixer, 1, {}, 1.0f);
    // Even an empty packet creates the stream. The next chunk drops it because its queue is empty,
    // unlike a stream that is still filling up.
    ASSERT_EQ(mixer.voices.size(), 1u);
    (void)mix(mixer, 4);
    EXPECT_TRUE(mixer.voices.empty());
}

TEST(Mixer, VoiceIsResampledToTheDeviceRate) {
    Mixer mixer;
    reset_mixer_locked(mixer, 96000);  // step 0.5
    std::vector<float> samples(2880);
    for (std::size_t index = 0; index < samples.size(); ++index) samples[index] = static_cast<float>(index) / 4096.0f;
    queue_voice_locked(mixer, 2, samples, 1.0f);
    const std::vector<float> output = mix(mixer, 5, 1);
    for (std::size_t frame = 0; frame < 5; ++frame) EXPECT_FLOAT_EQ(output[frame], static_cast<float>(frame) * 0.5f / 4096.0f);
    // Five frames at step 0.5 advance 2.5 samples: the two whole ones leave the queue and the
    // remaining 0.5 stays as the position.
    EXPECT_EQ(mixer.voices[0].samples.size(), 2880u - 2u);
    EXPECT_DOUBLE_EQ(mixer.voices[0].position, 0.5);
}

TEST(Mixer, ResetWipesEverythingAndGuardsAZeroRate) {
    Mixer mixer;
    play_sound_locked(mixer, constant(0.5f, 10), 1.0f, 1.0f);
    const LoopRequest loop{constant(0.5f, 10), 1, 1.0f};
    set_loops_locked(mixer, std::span(&loop, 1));
    queue_voice_locked(mixer, 1, std::vector<float>(10, 0.1f), 1.0f);
    set_master_volume_locked(mixer, 0.2f);
    reset_mixer_locked(mixer, 0);
    EXPECT_TRUE(mixer.playing.empty());
    EXPECT_TRUE(mixer.loops.empty());
    EXPECT_TRUE(mixer.voices.empty());
    // A rate of 0 is stored as 1, because steps are computed by dividing by the output rate.
    EXPECT_EQ(mixer.out_rate, 1u);
    EXPECT_EQ(mixer.master_volume, 1.0f);
}

}  // namespace
}  // namespace varlo::audio
