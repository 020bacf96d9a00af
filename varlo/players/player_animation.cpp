/*
 * Advances a player's animation from frame to frame: where torso and legs point, and which
 * animation each plays since when. update_player_animation creates or drops the state, and
 * player_swing_angles does the frame's work on it. The angles are turned first, because the idle
 * legs animation depends on whether the legs are still turning. The choice functions then compare
 * the input with what the state remembers of the previous frame, so those memories are updated in
 * a fixed order.
 */
#include "varlo/players/player_animation.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/numeric.hpp"

namespace varlo {

namespace {

constexpr auto knife_swing_time = std::chrono::milliseconds(400);
constexpr auto land_hold = std::chrono::milliseconds(130);
constexpr float pitch_speed = 0.1f;  // degrees per millisecond, whatever the swing speed

// Both in degrees: tolerance is the difference that starts a turn by itself, clamp the furthest
// the angle may lag behind.
struct SwingRule {
    float tolerance;
    float clamp;
};
constexpr SwingRule torso_rule{25.0f, 90.0f};
constexpr SwingRule legs_rule{40.0f, 90.0f};
constexpr SwingRule pitch_rule{15.0f, 30.0f};

float sign_of(float value) { return value < 0 ? -1.0f : 1.0f; }

int sign_of(std::int8_t value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

// Turns `angle` toward `destination`: a turn starts when `start` holds or
// the difference leaves the tolerance, runs at half speed inside half the
// tolerance and at double speed outside it, and however it runs the angle
// never stays further than the clamp from the destination.
void swing_toward(float& angle, bool& swinging, float destination, SwingRule rule, bool start, float step_unit) {
    const float d = wrap_degrees(destination - angle);
    const float size = std::fabs(d);
    if (start || size > rule.tolerance) swinging = true;
    if (swinging) {
        // With torso_rule and a step_unit of 4, a difference of 30 turns by 8, then 22 by 4, and
        // once below 12.5 by 2. The turn goes on inside the tolerance because swinging stays set
        // until the destination is reached.
        const float scale = size < rule.tolerance * 0.5f ? 0.5f : size < rule.tolerance ? 1.0f : 2.0f;
        const float step = scale * step_unit;
        // Landing exactly on the destination prevents overshooting and swinging back and forth
        // around it.
        if (step >= size) {
            angle = destination;
            swinging = false;
        } else {
            angle += step * sign_of(d);
        }
    }
    const float left = wrap_degrees(destination - angle);
    // From 0 toward 120 with a step of 6, the angle reaches 6 and still lags by 114, so a clamp of
    // 90 pulls it to 30.
    if (std::fabs(left) > rule.clamp) angle = destination - rule.clamp * sign_of(left);
}

// Where the legs point relative to the view for each move direction.
float movement_offset(int forward, int side) {
    if (side > 0) return forward < 0 ? 22.0f : forward == 0 ? -45.0f : -22.0f;
    if (side < 0) return forward < 0 ? -22.0f : forward == 0 ? 45.0f : 22.0f;
    return 0.0f;
}

float view_pitch_target(float pitch) { return std::clamp(pitch, -89.0f, 89.0f) * 0.75f; }

// The ground flags of this frame and the last one decide: on ground in both, just landed, just
// left the ground, or still in the air. was_on_ground must therefore still hold the last frame's
// value.
std::uint8_t choose_legs(const PlayerAnim& state, const PlayerFrameInput& input, bool moving, std::uint8_t idle,
                         Instant now) {
    using namespace player_anim;
    const std::uint8_t current = state.legs_animation;
    if (input.on_ground && state.was_on_ground) {
        // Keeps the landing visible for land_hold; otherwise the next frame on the ground would
        // replace it with running or idling.
        if ((current == land || current == land_back) && time_since(now, state.legs_start) < land_hold) {
            return current;
        }
        if (input.crouched) return moving ? walk_crouched : idle_crouched;
        if (moving) return input.forward_move < 0 ? back : run;
        return idle;
    }
    if (input.on_ground) return current == jump_back ? land_back : land;
    if (state.was_on_ground) return input.forward_move < 0 ? jump_back : jump;
    return current;
}

// Whole microseconds, so a reload of N ms given in f32 seconds stays N ms;
// at most a day, so no deadline arithmetic can overflow.
std::chrono::nanoseconds attack_interval(float seconds) {
    // The negated comparison also catches a value that is not a number, giving 1 ms as for zero or
    // negative intervals.
    const double at_least = !(seconds >= 0.001f) ? 0.001 : std::min(static_cast<double>(seconds), 86400.0);
    return std::chrono::microseconds(saturating_cast<std::int64_t>(std::round(at_least * 1e6)));
}

// Switching weapons comes before a knife swing, that before firing, and standing last. Consecutive
// attacks return the same animation number, so restart_counter marks each restart. Leaving the
// firing case clears the deadline, which makes the next shot restart the animation at once.
std::uint8_t choose_torso(PlayerAnim& state, const PlayerFrameInput& input, bool knife_swinging, bool swing_now,
                          Instant now, float torso_attack_interval) {
    using namespace player_anim;
    if (input.switch_phase != 0) {
        state.attack_deadline.reset();
        return input.switch_phase == 1 ? torso_drop : torso_raise;
    }
    if (knife_swinging) {
        if (swing_now) ++state.restart_counter;
        state.attack_deadline.reset();
        return torso_attack2;
    }
    if (input.firing) {
        const std::chrono::nanoseconds interval = attack_interval(torso_attack_interval);
        if (!state.attack_deadline) {
            ++state.restart_counter;
            state.attack_deadline = saturating_later(now, interval);
        } else if (now >= *state.attack_deadline) {
            // Counted from the old deadline, so late frames do not stretch the rhythm. With an
            // interval of 100 ms and a deadline at 100, a frame at 130 sets 200; a frame at 250 is
            // past that too and sets 350, without catching up on the missed restart.
            const Instant next = saturating_later(*state.attack_deadline, interval);
            ++state.restart_counter;
            state.attack_deadline = now < next ? next : saturating_later(now, interval);
        }
        return torso_attack;
    }
    state.attack_deadline.reset();
    // Relies on the knife's standing animation directly following torso_stand in the numbering.
    return static_cast<std::uint8_t>(torso_stand + (input.weapon == weapon_knife ? 1 : 0));
}

}  // namespace

// Gives the short way round: 350 becomes -10, and 180 becomes -180. The correction below is for
// differences under -540, where fmod returns a negative remainder.
float wrap_degrees(float difference) {
    float a = std::fmod(difference + 540.0f, 360.0f);
    if (a < 0) a += 360.0f;
    return a - 180.0f;
}

// Starts with the angles at their targets and the swing counter already matched, so a new body
// neither turns into place nor replays an old swing.
PlayerAnim new_player_anim(const PlayerFrameInput& input, Instant now) {
    PlayerAnim state;
    state.legs_start = now;
    state.torso_start = now;
    state.last_update = now;
    state.legs_yaw = input.yaw;
    state.torso_yaw = input.yaw;
    state.torso_pitch = view_pitch_target(input.pitch);
    state.was_on_ground = input.on_ground;
    state.last_swings = input.knife_swings;
    return state;
}

void player_swing_angles(PlayerAnim& state, const PlayerFrameInput& input, Instant now, float torso_attack_interval,
                         float swing_speed) {
    const float dt_ms = static_cast<float>(static_cast<double>(time_since(now, state.last_update).count()) / 1e6);
    state.last_update = now;

    const int forward = sign_of(input.forward_move);
    const float offset = movement_offset(forward, sign_of(input.side_move));
    const bool moving = input.forward_move != 0 || input.side_move != 0;

    bool swing_now = false;
    // Any difference counts as a swing, so a counter that wraps to a smaller value still works;
    // several swings between two frames show as one.
    if (input.knife_swings != state.last_swings) {
        state.last_swings = input.knife_swings;
        state.swing_seen = now;
        swing_now = true;
    }
    const bool knife_swinging = state.swing_seen && time_since(now, *state.swing_seen) < knife_swing_time;
    const bool standing_still = input.on_ground && !moving && !input.crouched && !input.firing && !knife_swinging;

    // The torso follows a quarter of the legs' offset: at -45 it turns by -11.25. Unless the
    // player stands still, the turn starts without waiting for the tolerance.
    swing_toward(state.torso_yaw, state.torso_swinging, input.yaw + 0.25f * offset, torso_rule, !standing_still,
                 dt_ms * swing_speed);
    swing_toward(state.legs_yaw, state.legs_swinging, input.yaw + offset, legs_rule, !standing_still,
                 dt_ms * swing_speed);
    const std::uint8_t idle = state.legs_swinging ? player_anim::legs_turn : player_anim::legs_idle;
    swing_toward(state.torso_pitch, state.pitching, view_pitch_target(input.pitch), pitch_rule, false,
                 dt_ms * pitch_speed);

    const std::uint8_t legs = choose_legs(state, input, moving, idle, now);
    // Must follow choose_legs, which would otherwise never see a landing or a jump.
    state.was_on_ground = input.on_ground;
    // The start time moves only on a change, so a continuing animation is not restarted each
    // frame.
    if (legs != state.legs_animation) {
        state.legs_animation = legs;
        state.legs_start = now;
    }

    const std::uint8_t torso = choose_torso(state, input, knife_swinging, swing_now, now, torso_attack_interval);
    if (torso != state.torso_animation) {
        state.torso_animation = torso;
        state.torso_start = now;
    }
}

std::optional<OwnBody> update_player_animation(std::optional<PlayerAnim>& own, const PlayerFrameInput& input,
                                               Instant now, float torso_attack_interval, float swing_speed) {
    if (input.dead) {
        // Dropping the state on death makes the next living frame build a new one facing the
        // current view, with no turn left over from the old body.
        own.reset();
        return std::nullopt;
    }
    if (!own) own = new_player_anim(input, now);
    player_swing_angles(*own, input, now, torso_attack_interval, swing_speed);
    return OwnBody{input.position, own->legs_yaw};
}

}  // namespace varlo
