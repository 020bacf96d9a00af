/*
 * Turns a bot's and its target's positions into a movement command. bot_steer counts down the
 * spell timer in BotMove, lets draw_spell pick new random moves when it runs out, and sets view
 * and distance keeping afresh on each call.
 */
#include "varlo/bots/bot_steer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/xorshift64.hpp"

namespace varlo {
namespace {

constexpr float radians_to_degrees = 180.0f / std::numbers::pi_v<float>;

float wrapped_degrees(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0) wrapped += 360.0f;
    return wrapped >= 360.0f ? 0.0f : wrapped;
}

// The first spell picks either side evenly; later ones switch sides 80% of the time. Sliding is
// drawn only when not jumping, so it comes up in 0.65 x 0.2 = 13% of spells. A spell lasts 300 to
// 1200 ms.
void draw_spell(BotMove& move) {
    const float u1 = bot_uniform(move.rng);
    if (move.strafe == 0) {
        move.strafe = u1 < 0.5f ? std::int8_t{1} : std::int8_t{-1};
    } else if (u1 < 0.8f) {
        move.strafe = static_cast<std::int8_t>(-move.strafe);
    }
    move.jump = bot_uniform(move.rng) < 0.35f;
    move.slide = !move.jump && bot_uniform(move.rng) < 0.2f;
    move.timer_ms = 300.0f + 900.0f * bot_uniform(move.rng);
}

}  // namespace

float bot_uniform(std::uint64_t& state) {
    // 24 bits fit a float exactly, so the largest result is 16777215/16777216 and never rounds up
    // to 1.
    return static_cast<float>(xorshift64_step(state) >> 40) * (1.0f / 16777216.0f);
}

AimAngles aim_from_to(const Vec3& from, const Vec3& to) {
    const Vec3 d = to - from;
    const float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
    return {wrapped_degrees(std::atan2(d.y, d.x) * radians_to_degrees),
            -std::atan2(d.z, std::max(horizontal, 1.0f)) * radians_to_degrees};
}

UserCmd bot_steer(BotMove& move, const Vec3& bot_origin, const Vec3& target_origin, std::uint32_t duration_us) {
    // A new BotMove starts at 0, so its first step draws a spell.
    move.timer_ms -= static_cast<float>(duration_us) / 1000.0f;
    if (move.timer_ms <= 0) draw_spell(move);
    const Vec3 d = target_origin - bot_origin;
    const float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
    UserCmd cmd;
    cmd.duration_us = duration_us;
    cmd.yaw = std::atan2(d.y, d.x) * radians_to_degrees;
    cmd.pitch = -std::atan2(d.z, std::max(horizontal, 1.0f)) * radians_to_degrees;
    cmd.forward = horizontal > 550.0f ? std::int8_t{127} : horizontal < 220.0f ? std::int8_t{-127} : std::int8_t{0};
    cmd.side = static_cast<std::int8_t>(127 * move.strafe);
    cmd.jump = move.jump;
    cmd.crouch = move.slide;
    return cmd;
}

}  // namespace varlo
