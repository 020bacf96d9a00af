#pragma once

// Sparks where the player's shot lands on an enemy and where a dead body is
// removed: a bounded list of particles in birth order, each flying from
// where it was born and falling, drawn each frame as small squares facing
// the eye in the world pass's vertex layout. Random spread needs no
// security: a 32-bit xorshift of the list's own.
// Entry points: HitParticles, add_hit_particles, add_shot_hit_sparks,
// add_body_gone_sparks, update_hit_particles.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/instant.hpp"
#include "render/world_mesh.hpp"
#include "world/vec.hpp"

namespace varlo {

inline constexpr std::size_t max_hit_particles = 256;

struct HitParticle {
    Instant birth{};
    Vec3 start;
    Vec3 velocity;  // units per second
};

struct HitParticles {
    std::deque<HitParticle> particles;  // oldest first, at most max_hit_particles
    std::uint32_t random = 0x9e3779b9;  // xorshift32 state
};

// Shifts 13, 17, 5; the new state is the output.
std::uint32_t xorshift32_step(std::uint32_t& state);

// min(count, 256) particles born now at the position, each flying at 80 to
// 160 units per second along the direction (normalised) plus a random
// vector of the unit cube, normalised; the oldest make room.
void add_hit_particles(HitParticles& list, Vec3 position, Vec3 direction, std::uint32_t count, Instant now);

// The shooter as the hit registers it: where the view ray starts and goes.
struct ShooterView {
    Vec3 origin;
    float yaw = 0, pitch = 0;  // degrees
    bool crouched = false;
    bool dead = false;
};

inline constexpr float hit_ray_range = 16384;
inline constexpr std::uint32_t max_sparks_per_hit = 64;
inline constexpr std::uint32_t body_gone_sparks = 24;

// One hit of the player's shot on an enemy, with the cvars cg_hiteffect and
// cg_hiteffectparticles as numbers: nothing when the effect is 0; else
// clamp(particles, 0, 64) sparks where the view ray from the eye meets the
// enemy's cylinder (its origin when it misses), flying back towards the eye.
// Returns that point, with or without sparks: the damage number stands there.
Vec3 add_shot_hit_sparks(HitParticles& list, const ShooterView& shooter, Vec3 enemy_origin, bool enemy_crouched,
                         float hit_effect, float particles_per_hit, Instant now);

// A body the server removed bursts upwards.
void add_body_gone_sparks(HitParticles& list, Vec3 position, Instant now);

// The look cvars: cg_hiteffecttime and cg_hiteffectsize as numbers,
// cg_hiteffectcolor as its text.
struct HitEffectLook {
    float time_ms = 300;
    float size = 3;
    std::string_view colour = "ff3030";
};

// Once a frame: particles that reached their life (clamp(time, 10, 5000)
// ms) leave the front of the list; each live one appends six vertices (two
// triangles) of a square facing the eye, shrinking to nothing over its
// life, in half the colour (dark red when the text is no colour).
void update_hit_particles(HitParticles& list, const HitEffectLook& look, Vec3 eye, Instant now,
                          std::vector<WorldMeshVertex>& triangles);

}  // namespace varlo
