#include "game/move_params.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/cvar.hpp"
#include "common/text.hpp"
#include "game/clamp.hpp"

namespace varlo {

namespace {

struct MoveCvarSpec {
    const char* name;
    float default_value;
    const char* help;
    CvarHandle MoveCvars::*handle;
};

// Registration order.
const std::array<MoveCvarSpec, move_cvar_count> move_cvar_specs = {{
    {"g_gravity", 800, "gravity in units per second²", &MoveCvars::gravity},
    {"g_speed", 320, "run speed in units per second", &MoveCvars::speed},
    {"pmove_crouchspeed", 400, "top speed while crouched (quake live: 400; with one direction key ≈ 283)",
     &MoveCvars::crouch_speed},
    {"pmove_walkaccel", 10, "ground acceleration", &MoveCvars::walk_accel},
    {"pmove_walkfriction", 6, "ground friction", &MoveCvars::walk_friction},
    {"pmove_airaccel", 1, "air acceleration (strafe-jumping)", &MoveCvars::air_accel},
    {"pmove_jumpvelocity", 275, "upward speed of a jump", &MoveCvars::jump_velocity},
    {"pmove_stepheight", 22, "highest step you walk up", &MoveCvars::step_height},
    {"pmove_autohop", 1, "1 = holding jump keeps jumping", &MoveCvars::autohop},
    {"pmove_airsteps", 1, "1 = step up onto ledges while in the air", &MoveCvars::air_steps},
    {"pmove_chainjump", 1, "1 = chain jump (double jump) on", &MoveCvars::chain_jump},
    {"pmove_chainjumpvelocity", 110, "most extra speed of a chain jump", &MoveCvars::chain_jump_velocity},
    {"pmove_jumpvelocitytimethreshold", 500, "ms after a jump during which the next jump gets a chain boost",
     &MoveCvars::jump_velocity_time_threshold},
    {"pmove_jumptimedeltamin", 100, "ms before a chain jump is possible", &MoveCvars::jump_time_delta_min},
    {"pmove_stepjump", 0, "1 = jumping right after a step goes higher (off: matches QL)", &MoveCvars::step_jump},
    {"pmove_stepjumpvelocity", 48, "extra speed of a step jump", &MoveCvars::step_jump_velocity},
    {"pmove_crouchstepjump", 1, "1 = step jump also works crouched", &MoveCvars::crouch_step_jump},
    {"pmove_crouchslide", 1, "1 = crouch-slide on", &MoveCvars::crouch_slide},
    {"pmove_crouchslidetime", 2000, "longest slide in ms", &MoveCvars::crouch_slide_time},
    {"pmove_crouchslidefriction", 0, "friction while sliding", &MoveCvars::crouch_slide_friction},
    {"weapon_droptime_lg", 200, "ms to put the lightning gun away", &MoveCvars::droptime_lg},
    {"weapon_raisetime_lg", 200, "ms to bring the lightning gun up", &MoveCvars::raisetime_lg},
    {"weapon_droptime_knife", 0, "ms to put the knife away", &MoveCvars::droptime_knife},
    {"weapon_raisetime_knife", 800, "ms to bring the knife up", &MoveCvars::raisetime_knife},
    {"g_speed_knife", 355, "run speed with the knife out", &MoveCvars::speed_knife},
    {"pmove_knifecsgo", 1, "1 = cs:go movement with the knife out (bhop, air strafing, edgebugs)",
     &MoveCvars::knife_csgo},
    {"pmove_knifeaccel", 5.5f, "knife: ground acceleration (cs:go 5.5)", &MoveCvars::knife_accel},
    {"pmove_knifefriction", 5.2f, "knife: ground friction (cs:go 5.2)", &MoveCvars::knife_friction},
    {"pmove_knifestopspeed", 113.6f, "knife: below this speed friction stops you quickly (cs:go 80, scaled)",
     &MoveCvars::knife_stop_speed},
    {"pmove_knifeairaccel", 12, "knife: air acceleration (cs:go 12)", &MoveCvars::knife_air_accel},
    {"pmove_knifeairwishspeed", 42.6f, "knife: air speed cap per direction (cs:go 30, scaled)",
     &MoveCvars::knife_air_wish_speed},
    {"pmove_knifejumpvelocity", 301.99338f, "knife: upward speed of a jump (cs:go ≈ 302, 57 units high)",
     &MoveCvars::knife_jump_velocity},
    {"pmove_knifecrouchscale", 0.34f, "knife: crouch-walk speed as a share of the run (cs:go 0.34)",
     &MoveCvars::knife_crouch_scale},
    {"pmove_knifejumpbuffer", 50, "knife: a jump pressed this many ms before landing still jumps (scroll bhop)",
     &MoveCvars::knife_jump_buffer},
    {"pmove_knifeedgebug", 15.625f, "knife: edgebug window in ms (15.625 = 64-tick cs:go, 0 = off)",
     &MoveCvars::knife_edgebug},
}};

// Word order of the "pmove" text.
constexpr std::array<float MoveParams::*, 28> number_fields = {
    &MoveParams::gravity,
    &MoveParams::speed,
    &MoveParams::crouch_speed,
    &MoveParams::walk_accel,
    &MoveParams::walk_friction,
    &MoveParams::air_accel,
    &MoveParams::jump_velocity,
    &MoveParams::step_height,
    &MoveParams::chain_jump_velocity,
    &MoveParams::jump_velocity_time_threshold,
    &MoveParams::jump_time_delta_min,
    &MoveParams::step_jump_velocity,
    &MoveParams::crouch_slide_time,
    &MoveParams::crouch_slide_friction,
    &MoveParams::droptime_lg,
    &MoveParams::raisetime_lg,
    &MoveParams::droptime_knife,
    &MoveParams::raisetime_knife,
    &MoveParams::speed_knife,
    &MoveParams::knife_accel,
    &MoveParams::knife_friction,
    &MoveParams::knife_stop_speed,
    &MoveParams::knife_air_accel,
    &MoveParams::knife_air_wish_speed,
    &MoveParams::knife_jump_velocity,
    &MoveParams::knife_crouch_scale,
    &MoveParams::knife_jump_buffer,
    &MoveParams::knife_edgebug,
};

constexpr std::array<bool MoveParams::*, 7> flag_fields = {
    &MoveParams::autohop,          &MoveParams::air_steps,    &MoveParams::chain_jump, &MoveParams::step_jump,
    &MoveParams::crouch_step_jump, &MoveParams::crouch_slide, &MoveParams::knife_csgo,
};

static_assert(number_fields.size() + flag_fields.size() == move_cvar_count);

// NaN is not equal to 0, so it turns a flag on.
bool flag_of(float number) { return number != 0; }

// Words separated by runs of White_Space characters.
std::vector<std::string_view> white_space_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const DecodedChar c = decode_utf8_at(text, i);
        if (is_white_space(c.code_point)) {
            if (i > start) words.push_back(text.substr(start, i - start));
            start = i + c.length;
        }
        i += c.length;
    }
    if (text.size() > start) words.push_back(text.substr(start));
    return words;
}

}  // namespace

WeaponTimes weapon_times(const MoveParams& params, std::uint8_t weapon) {
    if (weapon == weapon_knife) return {params.droptime_knife, params.raisetime_knife};
    return {params.droptime_lg, params.raisetime_lg};
}

MoveCvars register_move_cvars(Console& console) {
    MoveCvars cvars{};
    for (const MoveCvarSpec& spec : move_cvar_specs) {
        cvars.*spec.handle = register_cvar_f32(console, spec.name, spec.default_value, spec.help);
    }
    return cvars;
}

MoveParams move_params_from_cvars(const MoveCvars& cvars, const Console& console) {
    auto number = [&](CvarHandle handle) { return console[handle].number; };
    MoveParams p;
    p.gravity = number(cvars.gravity);
    p.speed = number(cvars.speed);
    p.crouch_speed = number(cvars.crouch_speed);
    p.walk_accel = number(cvars.walk_accel);
    p.walk_friction = number(cvars.walk_friction);
    p.air_accel = number(cvars.air_accel);
    p.jump_velocity = number(cvars.jump_velocity);
    p.step_height = number(cvars.step_height);
    p.chain_jump_velocity = number(cvars.chain_jump_velocity);
    p.jump_velocity_time_threshold = at_least(number(cvars.jump_velocity_time_threshold), 1);
    p.jump_time_delta_min = number(cvars.jump_time_delta_min);
    p.step_jump_velocity = number(cvars.step_jump_velocity);
    p.crouch_slide_time = number(cvars.crouch_slide_time);
    p.crouch_slide_friction = number(cvars.crouch_slide_friction);
    p.droptime_lg = at_least(number(cvars.droptime_lg), 0);
    p.raisetime_lg = at_least(number(cvars.raisetime_lg), 0);
    p.droptime_knife = at_least(number(cvars.droptime_knife), 0);
    p.raisetime_knife = at_least(number(cvars.raisetime_knife), 0);
    p.speed_knife = at_least(number(cvars.speed_knife), 0);
    p.knife_accel = number(cvars.knife_accel);
    p.knife_friction = number(cvars.knife_friction);
    p.knife_stop_speed = number(cvars.knife_stop_speed);
    p.knife_air_accel = number(cvars.knife_air_accel);
    p.knife_air_wish_speed = number(cvars.knife_air_wish_speed);
    p.knife_jump_velocity = number(cvars.knife_jump_velocity);
    p.knife_crouch_scale = number(cvars.knife_crouch_scale);
    p.knife_jump_buffer = number(cvars.knife_jump_buffer);
    p.knife_edgebug = number(cvars.knife_edgebug);
    p.autohop = flag_of(number(cvars.autohop));
    p.air_steps = flag_of(number(cvars.air_steps));
    p.chain_jump = flag_of(number(cvars.chain_jump));
    p.step_jump = flag_of(number(cvars.step_jump));
    p.crouch_step_jump = flag_of(number(cvars.crouch_step_jump));
    p.crouch_slide = flag_of(number(cvars.crouch_slide));
    p.knife_csgo = flag_of(number(cvars.knife_csgo));
    return p;
}

std::string format_move_params(const MoveParams& params) {
    std::string text;
    for (float MoveParams::*field : number_fields) {
        if (!text.empty()) text += ' ';
        text += format_f32(params.*field);
    }
    for (bool MoveParams::*field : flag_fields) text += params.*field ? " 1" : " 0";
    return text;
}

std::optional<MoveParams> parse_move_params(std::string_view text) {
    const std::vector<std::string_view> words = white_space_words(text);
    if (words.size() != move_cvar_count) return std::nullopt;
    MoveParams params;
    for (std::size_t i = 0; i < number_fields.size(); ++i) {
        const std::optional<float> number = parse_f32(words[i]);
        if (!number || !std::isfinite(*number)) return std::nullopt;
        params.*number_fields[i] = *number;
    }
    for (std::size_t i = 0; i < flag_fields.size(); ++i) {
        params.*flag_fields[i] = words[number_fields.size() + i] == "1";
    }
    return params;
}

}  // namespace varlo
