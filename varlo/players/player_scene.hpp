#pragma once

// The other players and the dead bodies from frame to frame: each frame the
// per-player pass keeps one animation state per live player, turns a dead
// player into a body playing a death animation, and asks for one pose per
// live player; the body pass ages the bodies (gone at 6.5 s, sinking over
// their last 1.5 s) and asks for one pose each. The server's "bodygone"
// bursts the nearest body. Posing the requests is player_posing.hpp's.
// Entry points: PlayerScene, FrameModelValues, frame_model_values,
// PoseRequest, forget_unseen_players, animate_players, animate_bodies,
// remove_gone_body.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "model/animation.hpp"
#include "platform/instant.hpp"
#include "varlo/feedback/hit_particles.hpp"
#include "varlo/players/model_list.hpp"
#include "varlo/players/model_slots.hpp"
#include "varlo/players/player_animation.hpp"

namespace varlo {

struct DeathBody {
    Instant death_time{};
    std::uint8_t death_animation = 0;  // 0, 2 or 4, for legs and torso
    AnimationLerp legs_lerp;
    AnimationLerp torso_lerp;
    Vec3 position;
    float legs_yaw = 0, torso_yaw = 0, torso_pitch = 0;
    float head_yaw = 0;  // the view at death
    bool following = true;  // still moves with its dead player
    std::uint8_t client = 0;
};

struct PlayerScene {
    std::map<std::uint8_t, PlayerAnim> players;  // the live other players, by client number
    std::vector<DeathBody> bodies;               // oldest first
    // Players whose body burst while they were still dead: no new body
    // until they are seen alive.
    std::vector<std::uint8_t> gone;
};

inline constexpr float body_life_seconds = 6.5f;
inline constexpr float body_sink_start_seconds = 5.0f;
inline constexpr float body_sink_speed = 10.0f;  // units per second
inline constexpr float body_gone_reach = 100.0f;

// The cvars the frame's players are drawn with, read once a frame.
struct FrameModelValues {
    float swing_speed = 0.001f;            // degrees per millisecond
    float torso_attack_interval = 0.05f;   // seconds
    float lean_factor = 0;                 // 0 to 1
    bool enemy_bright = false;
    bool muzzle_flash = true;
    // The bright skins' colours of the lower part, upper part and head.
    std::array<std::array<float, 3>, 3> part_colours{{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
};

// From cg_swingspeed, weapon_reload_lg (ms), cg_playerlean, cg_enemybright
// and cg_muzzleflash as numbers (a text that is no number arrives as NaN:
// non-zero for the flags) and the colour texts of cg_enemylowercolor,
// cg_enemyuppercolor and cg_enemyheadcolor (white when not rrggbb).
FrameModelValues frame_model_values(float swing_speed, float reload_ms, float player_lean, float enemy_bright,
                                    float muzzle_flash, std::string_view lower_colour, std::string_view upper_colour,
                                    std::string_view head_colour);

enum class PoseKind : std::uint8_t { live, body };

struct PoseRequest {
    FrameLerp legs;
    FrameLerp torso;
    Vec3 position;
    float legs_yaw = 0, torso_yaw = 0, torso_pitch = 0;
    float head_yaw = 0, head_pitch = 0;
    float side_lean = 0, forward_lean = 0;  // degrees
    std::uint8_t client = 0;
    std::uint8_t weapon = weapon_lightning_gun;
    bool knife_present = false;  // the knife's parameter
    float swing_phase = 0;       // the knife's barrel turn
    bool muzzle_flash = false;   // the lightning gun's parameter
    PoseKind kind = PoseKind::live;
};

// Drops the states of players the list no longer holds.
void forget_unseen_players(PlayerScene& scene, std::span<const PlayerFrameInput> players);

// The per-player pass, in list order. `read_clock` is read once per new
// body: the nanoseconds since `now` pick its death animation. Nothing runs
// while the model list is empty. Live players' requests are appended.
void animate_players(PlayerScene& scene, std::span<const PlayerFrameInput> players, const PlayerModelList& models,
                     const ModelSlots& slots, std::uint8_t own_client, const FrameModelValues& values, Instant now,
                     const std::function<Instant()>& read_clock, std::vector<PoseRequest>& requests);

// The body pass: bodies 6.5 s old or older are dropped, each other one is
// advanced in its death animation and its request appended.
void animate_bodies(PlayerScene& scene, const PlayerModelList& models, const ModelSlots& slots,
                    std::uint8_t own_client, Instant now, std::vector<PoseRequest>& requests);

// "bodygone" of a client at a position: the nearest body of that client
// within 100 units is removed, its player joining the gone list when the
// body was still following; found or not, sparks burst at the position the
// server named. False when no body of the client was near enough.
bool remove_gone_body(PlayerScene& scene, std::uint8_t client, Vec3 position, HitParticles& particles, Instant now);

}  // namespace varlo
