#pragma once

// The records of the shared movement step: the command a client sends
// (UserCmd), the player's MoveState and the fixed sizes and step length both
// ends use.

#include <cstdint>

#include "world/vec.hpp"

namespace varlo {

// The player collides as an axis-aligned box around its origin.
inline constexpr Vec3 player_mins{-15, -15, -24};
inline constexpr Vec3 player_maxs_standing{15, 15, 32};
inline constexpr Vec3 player_maxs_crouched{15, 15, 16};

constexpr Vec3 player_maxs(bool crouched) { return crouched ? player_maxs_crouched : player_maxs_standing; }

// Movement runs in fixed steps of this length.
inline constexpr float move_dt = 0.004f;
inline constexpr float move_dt_ms = 1000.0f * move_dt;
inline constexpr std::uint32_t move_step_us = 4000;
// View angles are degrees; movement turns them into radians with this factor.
inline constexpr float degrees_to_radians = 0.017453292f;
// The millisecond counters of a MoveState stop here; ms_since_jump_press at
// the cap means no press is pending.
inline constexpr float ms_counter_cap = 60000.0f;

// One player's movement state; a plain value, copied freely. A default state
// has no pending press and no recent jump or step.
struct MoveState {
    Vec3 origin;
    Vec3 velocity;                   // units per second
    Vec3 ground_normal;              // zero when there is no plane under the player
    std::uint32_t step_time_us = 0;  // command time not yet stepped
    float ms_since_jump = ms_counter_cap;
    float slide_left_ms = 0;
    float ms_since_step = ms_counter_cap;
    float ms_since_jump_press = ms_counter_cap;
    float weapon_timer = 0;           // ms until the running drop or raise ends
    std::uint8_t teleport_count = 0;  // raised by the server when it places the player; movement keeps it
    bool on_ground = false;
    bool crouched = false;
    bool jump_held = false;
    bool noclip = false;
    bool air_jump_used = false;
    bool scroll_press = false;  // the pending press came from jump_press, not the jump key
    bool locked = false;        // input frozen: no moves, crouching, jumps or weapon change
    std::uint8_t weapon = 0;    // 0 lightning gun, 1 knife
    bool dropping = false;

    friend bool operator==(const MoveState&, const MoveState&) = default;
};

// One input command.
struct UserCmd {
    std::uint32_t duration_us = 0;
    float yaw = 0;            // degrees; 0 looks along +x, 90 along +y
    float pitch = 0;          // degrees; positive looks down
    std::int8_t forward = 0;  // -127 to 127
    std::int8_t side = 0;     // -127 to 127; positive moves right
    bool jump = false;
    bool crouch = false;
    bool jump_press = false;  // one-shot press (mouse wheel)
    bool attack = false;
    bool attack2 = false;
    std::uint8_t weapon = 0;  // wanted weapon: 0 lightning gun, 1 knife

    friend bool operator==(const UserCmd&, const UserCmd&) = default;
};

// Command numbers rise by one per command.
struct NumberedCmd {
    std::uint32_t number = 0;
    UserCmd cmd;

    friend bool operator==(const NumberedCmd&, const NumberedCmd&) = default;
};

}  // namespace varlo
