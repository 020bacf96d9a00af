#pragma once

// Movement's numbers: MoveParams read from the movement cvars (registered
// here) or from the server's "pmove" text, which both ends must agree on, and
// the weapon drop and raise times.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/console.hpp"

namespace varlo {

// Every number and flag that movement reads, in the word order of the "pmove"
// text. A plain value, built afresh from the cvars (or the server's text) at
// each use.
struct MoveParams {
    float gravity = 0;
    float speed = 0;
    float crouch_speed = 0;
    float walk_accel = 0;
    float walk_friction = 0;
    float air_accel = 0;
    float jump_velocity = 0;
    float step_height = 0;
    float chain_jump_velocity = 0;
    float jump_velocity_time_threshold = 0;  // ms, at least 1
    float jump_time_delta_min = 0;           // ms
    float step_jump_velocity = 0;
    float crouch_slide_time = 0;  // ms
    float crouch_slide_friction = 0;
    float droptime_lg = 0;      // ms, at least 0
    float raisetime_lg = 0;     // ms, at least 0
    float droptime_knife = 0;   // ms, at least 0
    float raisetime_knife = 0;  // ms, at least 0
    float speed_knife = 0;      // at least 0
    float knife_accel = 0;
    float knife_friction = 0;
    float knife_stop_speed = 0;
    float knife_air_accel = 0;
    float knife_air_wish_speed = 0;
    float knife_jump_velocity = 0;
    float knife_crouch_scale = 0;
    float knife_jump_buffer = 0;  // ms
    float knife_edgebug = 0;      // ms, 0 = off
    bool autohop = false;
    bool air_steps = false;
    bool chain_jump = false;
    bool step_jump = false;
    bool crouch_step_jump = false;
    bool crouch_slide = false;
    bool knife_csgo = false;

    friend bool operator==(const MoveParams&, const MoveParams&) = default;
};

inline constexpr std::uint8_t weapon_lg = 0;
inline constexpr std::uint8_t weapon_knife = 1;

struct WeaponTimes {
    float drop_ms = 0;
    float raise_ms = 0;
};

// The drop and raise times of a weapon; a number other than the knife's reads
// the lightning gun's.
WeaponTimes weapon_times(const MoveParams& params, std::uint8_t weapon);

// The handles of the movement cvars, in their registration order.
struct MoveCvars {
    CvarHandle gravity;
    CvarHandle speed;
    CvarHandle crouch_speed;
    CvarHandle walk_accel;
    CvarHandle walk_friction;
    CvarHandle air_accel;
    CvarHandle jump_velocity;
    CvarHandle step_height;
    CvarHandle autohop;
    CvarHandle air_steps;
    CvarHandle chain_jump;
    CvarHandle chain_jump_velocity;
    CvarHandle jump_velocity_time_threshold;
    CvarHandle jump_time_delta_min;
    CvarHandle step_jump;
    CvarHandle step_jump_velocity;
    CvarHandle crouch_step_jump;
    CvarHandle crouch_slide;
    CvarHandle crouch_slide_time;
    CvarHandle crouch_slide_friction;
    CvarHandle droptime_lg;
    CvarHandle raisetime_lg;
    CvarHandle droptime_knife;
    CvarHandle raisetime_knife;
    CvarHandle speed_knife;
    CvarHandle knife_csgo;
    CvarHandle knife_accel;
    CvarHandle knife_friction;
    CvarHandle knife_stop_speed;
    CvarHandle knife_air_accel;
    CvarHandle knife_air_wish_speed;
    CvarHandle knife_jump_velocity;
    CvarHandle knife_crouch_scale;
    CvarHandle knife_jump_buffer;
    CvarHandle knife_edgebug;
};

inline constexpr std::size_t move_cvar_count = 35;

MoveCvars register_move_cvars(Console& console);

// Never fails: every cvar value gives a record through the clamps.
MoveParams move_params_from_cvars(const MoveCvars& cvars, const Console& console);

// The 35-word "pmove" text: the numbers in shortest form, then the flags as 1
// or 0.
std::string format_move_params(const MoveParams& params);

// None unless the text holds exactly 35 words, the first 28 finite numbers.
std::optional<MoveParams> parse_move_params(std::string_view text);

}  // namespace varlo
