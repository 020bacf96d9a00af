#pragma once

// Animation timing of one animated part (legs or torso) of one player:
// advance_animation moves an AnimationLerp on to the frame's instant and
// says which two model frames to blend and how far between them. A switch
// waits for the frame now showing to run its course, a late frame is never
// caught up frame by frame, and a state that drifted into the future is
// pulled back. Durations are whole nanoseconds; nothing here reads a clock.

#include <cstdint>
#include <span>

#include "platform/instant.hpp"

namespace varlo {

// One of a model's 25 animations, as its animation.cfg gives it.
struct Animation {
    std::uint64_t first_frame = 0;
    std::uint64_t frame_count = 0;     // 0 plays as 1
    std::uint64_t looping_frames = 0;  // 0: the animation holds its last frame
    float fps = 0.0f;                  // below 0.1 (or not a number) plays at 0.1
};

inline constexpr std::uint8_t no_animation = 255;

struct AnimationLerp {
    Animation playing;  // a copy of the current animation
    std::uint64_t old_frame = 0;
    std::uint64_t frame = 0;
    std::uint8_t animation = no_animation;  // 0-24, or none yet
    std::uint32_t restart_key = 0;          // a change restarts even the same animation
    Instant animation_start{};              // when frame 0 of the animation is due
    Instant old_frame_time{};               // when old_frame was reached
    Instant frame_time{};                   // when frame is reached and the next one is due
};

// Posing blends from old_frame towards new_frame by fraction (0 to 1).
struct FrameLerp {
    std::uint64_t old_frame = 0;
    std::uint64_t new_frame = 0;
    float fraction = 0.0f;
};

// The frame duration of an animation: 1 / max(fps, 0.1) s computed in f32,
// rounded to the nearest nanosecond.
std::chrono::nanoseconds animation_frame_duration(float fps);

// Called once per drawn frame for each part with the frame's instant;
// `number` (0-24) indexes `animations`.
FrameLerp advance_animation(AnimationLerp& state, std::span<const Animation> animations, std::uint8_t number,
                            std::uint32_t restart_key, Instant now);

}  // namespace varlo
