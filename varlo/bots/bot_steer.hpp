#pragma once

// How a practice bot that fights moves: it faces its target, keeps between
// 220 and 550 units from it and strafes, jumps and slides in random spells.
// Shared by the online practice bots and the bots of an offline practice
// game. Entry points: BotMove, bot_seed, new_bot_move, bot_uniform, bot_steer.

#include <cstdint>

#include "game/move_records.hpp"
#include "world/vec.hpp"

namespace varlo {

// The generator state of the bot made when n bots are already present:
// (n + 101) x 0x9e3779b97f4a7c15, wrapping, with bit 0 set so it is never 0.
constexpr std::uint64_t bot_seed(std::uint64_t n) { return ((n + 101) * 0x9e3779b97f4a7c15ULL) | 1; }

// One xorshift step; the value in [0, 1) from the top 24 bits of the new state.
float bot_uniform(std::uint64_t& state);

struct BotMove {
    std::uint64_t rng = 0;
    float timer_ms = 0;      // until the next spell is drawn
    std::int8_t strafe = 0;  // -1, 0 or +1
    bool jump = false;
    bool slide = false;

    friend bool operator==(const BotMove&, const BotMove&) = default;
};

constexpr BotMove new_bot_move(std::uint64_t n) { return BotMove{bot_seed(n), 0, 0, false, false}; }

// The command of one step: runs the spell timer down by the duration, draws
// a new spell when it ran out, aims at the target and picks the moves by
// the horizontal distance. It never fires and keeps the lightning gun; a
// slide is the crouch button held while running.
UserCmd bot_steer(BotMove& move, const Vec3& bot_origin, const Vec3& target_origin, std::uint32_t duration_us);

// Yaw and pitch in degrees that look from one point at another: yaw by
// atan2 in [0, 360), pitch as minus the elevation over a horizontal
// distance of at least 1.
struct AimAngles {
    float yaw = 0;
    float pitch = 0;
};
AimAngles aim_from_to(const Vec3& from, const Vec3& to);

}  // namespace varlo
