#pragma once

// The animation state of one drawn player: which legs and torso animations
// play, and how the legs, torso and torso pitch follow the view with a
// delayed swing. player_swing_angles advances a state by one frame from
// what the frame knows of the player; update_player_animation keeps the
// own body's state, which only lives while that body is alive.
// Entry points: PlayerFrameInput, PlayerAnim, new_player_anim,
// player_swing_angles, update_player_animation, wrap_degrees.

#include <cstdint>
#include <optional>

#include "game/move_params.hpp"
#include "model/animation.hpp"
#include "platform/instant.hpp"
#include "world/vec.hpp"

namespace varlo {

// The animation numbers of a player model's table that these rules choose.
namespace player_anim {
inline constexpr std::uint8_t torso_attack = 7;
inline constexpr std::uint8_t torso_attack2 = 8;
inline constexpr std::uint8_t torso_drop = 9;
inline constexpr std::uint8_t torso_raise = 10;
inline constexpr std::uint8_t torso_stand = 11;
inline constexpr std::uint8_t walk_crouched = 13;
inline constexpr std::uint8_t run = 15;
inline constexpr std::uint8_t back = 16;
inline constexpr std::uint8_t jump = 18;
inline constexpr std::uint8_t land = 19;
inline constexpr std::uint8_t jump_back = 20;
inline constexpr std::uint8_t land_back = 21;
inline constexpr std::uint8_t legs_idle = 22;
inline constexpr std::uint8_t idle_crouched = 23;
inline constexpr std::uint8_t legs_turn = 24;
}  // namespace player_anim

inline constexpr std::uint8_t weapon_lightning_gun = 0;
// weapon_knife is the movement rules' own (game/move_params.hpp).

// One player of the frame's player list, as far as drawing it goes.
struct PlayerFrameInput {
    Vec3 position;
    Vec3 velocity;
    float yaw = 0, pitch = 0;  // the view, degrees
    std::uint8_t client = 0;
    std::int8_t forward_move = 0, side_move = 0;  // positive forward and right
    std::uint8_t knife_swings = 0;  // changes at each knife swing
    std::uint8_t switch_phase = 0;  // 0 none, 1 dropping, else raising
    bool crouched = false;
    bool on_ground = false;
    bool firing = false;
    bool dead = false;
    std::uint8_t weapon = weapon_lightning_gun;
};

struct PlayerAnim {
    Instant legs_start{};
    std::uint8_t legs_animation = player_anim::legs_idle;
    Instant torso_start{};
    std::uint8_t torso_animation = player_anim::torso_stand;
    Instant last_update{};
    AnimationLerp legs_lerp;
    AnimationLerp torso_lerp;
    std::optional<Instant> attack_deadline;
    std::optional<Instant> swing_seen;
    float legs_yaw = 0;
    bool legs_swinging = false;
    float torso_yaw = 0;
    bool torso_swinging = false;
    float torso_pitch = 0;
    bool pitching = false;
    std::uint32_t restart_counter = 0;  // a change restarts the torso animation
    bool was_on_ground = false;
    std::uint8_t last_swings = 0;
};

// A difference of angles brought into [-180, 180).
float wrap_degrees(float difference);

// Legs idle, torso stand, all started now, facing the view.
PlayerAnim new_player_anim(const PlayerFrameInput& input, Instant now);

// One frame: `torso_attack_interval` in seconds (the lightning gun's reload),
// `swing_speed` in degrees per millisecond.
void player_swing_angles(PlayerAnim& state, const PlayerFrameInput& input, Instant now, float torso_attack_interval,
                         float swing_speed);

struct OwnBody {
    Vec3 position;
    float legs_yaw = 0;
};

// The own body: nothing while it is dead (the state is then forgotten),
// else the state is set up on first use, advanced, and the body's position
// and legs yaw (for its shadow) returned.
std::optional<OwnBody> update_player_animation(std::optional<PlayerAnim>& own, const PlayerFrameInput& input,
                                               Instant now, float torso_attack_interval, float swing_speed);

}  // namespace varlo
