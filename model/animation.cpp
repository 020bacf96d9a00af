/*
 * Steps an AnimationLerp forward in time and works out the blend for the current instant. The
 * state holds a pair of frames with their times, and a new pair is chosen once now reaches
 * frame_time. A switch just records the new animation and its start, so the blend under way
 * finishes first. The times are then clamped around now, which keeps the fraction between 0 and 1.
 */
#include "model/animation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/fatal.hpp"

namespace varlo {
namespace {

using std::chrono::nanoseconds;

constexpr nanoseconds pull_back_beyond = std::chrono::milliseconds(200);

float seconds_of(nanoseconds span) { return static_cast<float>(static_cast<double>(span.count()) * 1e-9); }

// The frame of the animation that `frames_in` whole durations after its
// start show: past the end it loops over the last looping_frames, or holds
// the last frame.
std::uint64_t frame_of(const Animation& animation, std::uint64_t frames_in) {
    const std::uint64_t count = std::max<std::uint64_t>(animation.frame_count, 1);
    if (frames_in >= count) {
        if (animation.looping_frames != 0) {
            const std::uint64_t loop = std::min(animation.looping_frames, count);
            // With 8 frames of which 3 loop, frames_in 8 gives 5 and 9 gives 6.
            frames_in = count - loop + (frames_in - count) % loop;
        } else {
            frames_in = count - 1;
        }
    }
    return animation.first_frame + frames_in;
}

}  // namespace

nanoseconds animation_frame_duration(float fps) {
    // fmax drops a NaN operand, where std::max(fps, 0.1f) would return it.
    const float seconds = 1.0f / std::fmax(fps, 0.1f);
    return nanoseconds(std::llround(static_cast<double>(seconds) * 1e9));
}

FrameLerp advance_animation(AnimationLerp& s, std::span<const Animation> animations, std::uint8_t number,
                            std::uint32_t restart_key, Instant now) {
    if (number >= animations.size()) fatal(fmt::format("animation {} of {} does not exist", number, animations.size()));
    const Animation& a = animations[number];
    const nanoseconds duration = animation_frame_duration(a.fps);

    if (number != s.animation || restart_key != s.restart_key) {
        Instant start;
        if (s.animation == no_animation) {
            s.old_frame = s.frame = a.first_frame;
            s.old_frame_time = s.frame_time = now;
            start = now;
        } else {
            // At 10 fps with frame_time at 1000 ms, the new animation starts at 1100 ms.
            start = s.frame_time + duration;
        }
        s.animation_start = start;
        s.animation = number;
        s.restart_key = restart_key;
        s.playing = a;
    }

    if (now >= s.frame_time) {
        s.old_frame = s.frame;
        s.old_frame_time = s.frame_time;
        s.frame_time = now < s.animation_start ? s.animation_start : s.frame_time + duration;
        const nanoseconds since_start = std::max(s.frame_time - s.animation_start, nanoseconds(0));
        // A huge fps rounds the duration to 0, hence the divisor of at least 1.
        const auto frames_in = static_cast<std::uint64_t>(since_start.count() / std::max<std::int64_t>(duration.count(), 1));
        s.frame = frame_of(s.playing, frames_in);
        if (s.frame_time < now) s.frame_time = now;
    }
    if (s.frame_time - now > pull_back_beyond) s.frame_time = now;
    if (s.old_frame_time > now) s.old_frame_time = now;

    const float span = std::max(seconds_of(s.frame_time - s.old_frame_time), 0.0f);
    float fraction = 1.0f;
    // From 1000 to 1100 ms, now at 1025 gives 0.25; an empty span shows the new frame.
    if (span > 0.0f || std::isnan(span)) fraction = std::min(1.0f, seconds_of(now - s.old_frame_time) / span);
    return {s.old_frame, s.frame, fraction};
}

}  // namespace varlo
