// Animation timing on instants handed in: frames, loops, the deferred
// switch, restarts, hitches and states from the future. Durations are
// compared in whole nanoseconds.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <vector>

#include "model/animation.hpp"

namespace varlo {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// These tests call advance_animation with instants built from T, so no clock is read and the
// expected times come out exact to the nanosecond. One AnimationLerp passes through successive
// calls and carries the frame times, the animation's start and the restart key, which makes the
// order of calls within a test matter. The returned FrameLerp gives the two frames to blend and
// the fraction between them. Some tests check the state as well, because the pull-backs and
// deferred starts show there first.
const Instant T = Instant{} + seconds(5000);

// 1 / 15 in f32 is 0.06666667014... s.
constexpr nanoseconds fifteen_fps(66'666'670);

// The other slots stay value-initialised, so a lookup under the wrong number does not find the
// animation under test. The index is unchecked and must be below 25.
std::array<Animation, 25> animations_with(std::size_t number, Animation animation) {
    std::array<Animation, 25> all{};
    all[number] = animation;
    return all;
}

TEST(AnimationTiming, FrameDurationsInWholeNanoseconds) {
    EXPECT_EQ(animation_frame_duration(15.0f), fifteen_fps);
    // 1 / 20 in f32 is 0.0500000007... s: rounded, not cut.
    EXPECT_EQ(animation_frame_duration(20.0f), nanoseconds(50'000'001));
    // A rate of zero, a negative rate and NaN all give the same ten-second frame, so no division
    // by zero or negative duration reaches the timing.
    EXPECT_EQ(animation_frame_duration(0.0f), nanoseconds(10'000'000'000));
    EXPECT_EQ(animation_frame_duration(-3.0f), nanoseconds(10'000'000'000));
    EXPECT_EQ(animation_frame_duration(std::numeric_limits<float>::quiet_NaN()), nanoseconds(10'000'000'000));
    // 1 / 0.1 in f32 is 10.000000149..., rounded to 10 s.
    EXPECT_EQ(animation_frame_duration(0.1f), nanoseconds(10'000'000'000));
    EXPECT_EQ(animation_frame_duration(3.0f), nanoseconds(333'333'343));
}

TEST(AnimationTiming, FirstCallStartsOnTheFirstFrame) {
    // Frames 10 to 29, all 20 of them looping, at 15 a second.
    const auto animations = animations_with(3, {10, 20, 20, 15.0f});
    AnimationLerp state;
    const FrameLerp lerp = advance_animation(state, animations, 3, 0, T);
    EXPECT_EQ(lerp.old_frame, 10u);
    EXPECT_EQ(lerp.new_frame, 11u);
    EXPECT_EQ(lerp.fraction, 0.0f);
    EXPECT_EQ(state.frame_time, T + fifteen_fps);
    EXPECT_EQ(state.animation, 3);
    EXPECT_EQ(state.animation_start, T);

    // Half of 66,666,670 ns is 33,333,335 ns. The next frame is not due yet, so the pair of frames
    // stays and only the fraction moves.
    const FrameLerp halfway = advance_animation(state, animations, 3, 0, T + fifteen_fps / 2);
    EXPECT_EQ(halfway.old_frame, 10u);
    EXPECT_EQ(halfway.new_frame, 11u);
    EXPECT_FLOAT_EQ(halfway.fraction, 0.5f);
}

// The new frame of each call made exactly when the next frame is due.
std::vector<std::uint64_t> frames_on_time(Animation animation, int calls) {
    const auto animations = animations_with(0, animation);
    const nanoseconds duration = animation_frame_duration(animation.fps);
    AnimationLerp state;
    std::vector<std::uint64_t> frames;
    // Call k falls on the instant at which the frame set up by call k - 1 is due, so each call
    // steps exactly once. The first call already reports the second frame as new, which is why the
    // lists below start one frame in.
    for (int k = 0; k < calls; ++k) frames.push_back(advance_animation(state, animations, 0, 0, T + k * duration).new_frame);
    return frames;
}

TEST(AnimationTiming, HoldsOrLoopsPastTheEnd) {
    struct LoopCase {
        const char* what;
        Animation animation;
        std::vector<std::uint64_t> frames;
    };
    // Past the end the index wraps within the looping tail. With 10 frames and 4 looping, index 10
    // becomes 10 - 4 = 6 and index 14 becomes 6 again. A loop longer than the animation counts as
    // its whole length, and with no loop the last frame stays.
    const std::vector<LoopCase> cases{
        {"5 frames, holding", {100, 5, 0, 20.0f}, {101, 102, 103, 104, 104, 104, 104, 104, 104, 104, 104}},
        {"10 frames, last 4 looping", {0, 10, 4, 20.0f}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 6, 7, 8, 9, 6, 7}},
        {"10 frames, 20 looping: all 10", {0, 10, 20, 20.0f}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5}},
        {"no frames plays as one", {7, 0, 0, 20.0f}, {7, 7, 7}},
        {"no frames, looping, plays as one", {7, 0, 3, 20.0f}, {7, 7, 7}},
    };
    for (const LoopCase& c : cases) {
        EXPECT_EQ(frames_on_time(c.animation, static_cast<int>(c.frames.size())), c.frames) << c.what;
    }
}

TEST(AnimationTiming, NoRateMeansTenSecondFramesPulledBackToNow) {
    const auto animations = animations_with(0, {0, 10, 0, 0.0f});
    AnimationLerp state;
    FrameLerp lerp = advance_animation(state, animations, 0, 0, T);
    EXPECT_EQ(lerp.new_frame, 1u);
    // Old and new frame times are now equal, and equal times give a fraction of 1, not a division
    // by zero.
    EXPECT_EQ(state.frame_time, T) << "10 s ahead is beyond the pull-back";
    EXPECT_EQ(lerp.fraction, 1.0f);
    // The next frame is due at once on every call; the frame shown follows
    // the time passed at ten seconds a frame.
    for (int call = 1; call <= 3; ++call) {
        const Instant now = T + call * milliseconds(16);
        lerp = advance_animation(state, animations, 0, 0, now);
        EXPECT_EQ(state.old_frame_time, T + (call - 1) * milliseconds(16));
        EXPECT_EQ(state.frame_time, now);
        EXPECT_EQ(lerp.new_frame, 1u);
        EXPECT_EQ(lerp.fraction, 1.0f);
    }
    // The frame number comes from the previous frame time plus one duration. That time was T + 48
    // ms, so 10.048 s at ten seconds a frame is still index 1. The next call starts from T + 10 s,
    // reaches 20 s and gives index 2.
    lerp = advance_animation(state, animations, 0, 0, T + seconds(10));
    EXPECT_EQ(lerp.new_frame, 1u);
    lerp = advance_animation(state, animations, 0, 0, T + seconds(10) + milliseconds(100));
    EXPECT_EQ(lerp.new_frame, 2u);
}

TEST(AnimationTiming, SwitchWaitsForTheShownFrame) {
    std::array<Animation, 25> animations{};
    animations[6] = {10, 20, 20, 15.0f};
    animations[7] = {50, 5, 5, 10.0f};
    const nanoseconds new_duration = animation_frame_duration(10.0f);
    AnimationLerp state;
    advance_animation(state, animations, 6, 0, T);
    // The switch comes 30 ms before frame 11 is due, while 10 to 11 is still being blended.
    const Instant switch_at = state.frame_time - milliseconds(30);
    const FrameLerp during = advance_animation(state, animations, 7, 0, switch_at);
    EXPECT_EQ(during.old_frame, 10u);
    EXPECT_EQ(during.new_frame, 11u);
    // The new animation starts one of its own durations after the pending frame. Frame 50
    // therefore has a full interval to be blended in from frame 11.
    EXPECT_EQ(state.animation_start, switch_at + milliseconds(30) + new_duration);

    const FrameLerp joined = advance_animation(state, animations, 7, 0, switch_at + milliseconds(30));
    EXPECT_EQ(joined.old_frame, 11u) << "the old animation's last frame";
    EXPECT_EQ(joined.new_frame, 50u) << "the new animation's first frame";
    EXPECT_EQ(joined.fraction, 0.0f);
    EXPECT_EQ(state.frame_time, switch_at + milliseconds(30) + new_duration);

    const FrameLerp next = advance_animation(state, animations, 7, 0, switch_at + milliseconds(30) + new_duration);
    EXPECT_EQ(next.old_frame, 50u);
    EXPECT_EQ(next.new_frame, 51u);
}

TEST(AnimationTiming, SameKeyGoesOnNewKeyRestarts) {
    const auto animations = animations_with(11, {30, 10, 10, 20.0f});
    const nanoseconds d = animation_frame_duration(20.0f);
    AnimationLerp state;
    advance_animation(state, animations, 11, 4, T);
    advance_animation(state, animations, 11, 4, T + d);
    const FrameLerp same = advance_animation(state, animations, 11, 4, T + 2 * d);
    EXPECT_EQ(same.new_frame, 33u);
    EXPECT_EQ(state.animation_start, T);

    // Frame 33 is due at T + 3d, so the restart counts from T + 4d even though the key changes at
    // about T + 2.5d. The number of the animation stays the same; the key alone causes this.
    advance_animation(state, animations, 11, 5, T + 2 * d + d / 2);
    EXPECT_EQ(state.animation_start, T + 4 * d) << "after the shown frame, one duration on";
    EXPECT_EQ(state.restart_key, 5u);
    const FrameLerp restarted = advance_animation(state, animations, 11, 5, T + 3 * d);
    EXPECT_EQ(restarted.old_frame, 33u);
    EXPECT_EQ(restarted.new_frame, 30u);
    const FrameLerp after = advance_animation(state, animations, 11, 5, T + 4 * d);
    EXPECT_EQ(after.new_frame, 31u);
}

TEST(AnimationTiming, HitchMovesOnOneFrameDueNow) {
    const auto animations = animations_with(0, {0, 100, 100, 15.0f});
    AnimationLerp state;
    advance_animation(state, animations, 0, 0, T);
    const Instant late = T + seconds(2);
    const FrameLerp lerp = advance_animation(state, animations, 0, 0, late);
    // Two seconds would cover about thirty frames, yet this call moves by one and makes it due
    // now, not at its missed time.
    EXPECT_EQ(lerp.old_frame, 1u);
    EXPECT_EQ(lerp.new_frame, 2u);
    EXPECT_EQ(state.frame_time, late);
    EXPECT_EQ(state.old_frame_time, T + fifteen_fps);
    EXPECT_EQ(lerp.fraction, 1.0f);
    // Afterwards the frame shown follows the time since the animation
    // started again: (2 s + one duration) / one duration frames in.
    const FrameLerp next = advance_animation(state, animations, 0, 0, late + milliseconds(1));
    EXPECT_EQ(next.old_frame, 2u);
    // 2,000,000,000 / 66,666,670 is just under 30, so with the extra duration the quotient is just
    // under 31 and is cut to 30.
    EXPECT_EQ(next.new_frame, 30u);
}

TEST(AnimationTiming, FutureStatesArePulledBack) {
    const auto animations = animations_with(0, {0, 100, 100, 15.0f});
    AnimationLerp state;
    advance_animation(state, animations, 0, 0, T);
    const Instant now = T + milliseconds(10);
    state.frame_time = now + seconds(1);
    state.old_frame_time = now + milliseconds(500);
    const FrameLerp lerp = advance_animation(state, animations, 0, 0, now);
    EXPECT_EQ(state.frame_time, now);
    EXPECT_EQ(state.old_frame_time, now);
    EXPECT_EQ(lerp.fraction, 1.0f) << "equal times";

    // Within 200 ms the future frame stays.
    state.frame_time = now + milliseconds(200);
    // The blend runs from 200 ms ago to 200 ms ahead, so now lies at 200 / 400 = 0.5.
    state.old_frame_time = now - milliseconds(200);
    const FrameLerp kept = advance_animation(state, animations, 0, 0, now);
    EXPECT_EQ(state.frame_time, now + milliseconds(200));
    EXPECT_FLOAT_EQ(kept.fraction, 0.5f);

    // One nanosecond past the 200 ms limit is enough for the pull-back. The frame is not due, so
    // no step happens and the fraction of 1 comes from the new time being now.
    state.frame_time = now + milliseconds(200) + nanoseconds(1);
    state.old_frame_time = now - milliseconds(100);
    const FrameLerp pulled = advance_animation(state, animations, 0, 0, now);
    EXPECT_EQ(state.frame_time, now);
    EXPECT_EQ(pulled.fraction, 1.0f);
}

}  // namespace
}  // namespace varlo
