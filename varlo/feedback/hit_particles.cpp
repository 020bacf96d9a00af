/*
 * Keeps sparks as birth time, start point and velocity only, so where a spark is follows from its
 * age and nothing is stepped from frame to frame. Both callers of add_hit_particles, one for hits
 * and one for removed bodies, append to the back of the same list and draw their spread from its
 * random state. update_hit_particles then expires sparks from the front and writes the rest as
 * triangles. That works because births are in order, so the times passed in must not run
 * backwards.
 */
#include "varlo/feedback/hit_particles.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>

#include "common/hex_colour.hpp"
#include "common/numeric.hpp"
#include "game/aim.hpp"

namespace varlo {

namespace {

// The division is done in double, but the cast to float can round the largest states up to 1, so
// both ends of 0 to 1 are possible.
float uniform(std::uint32_t& state) {
    return static_cast<float>(static_cast<double>(xorshift32_step(state)) / 4294967296.0);
}

std::array<float, 3> floats(const Vec3& v) { return {v.x, v.y, v.z}; }

// Eye heights above the origin of the shooter's view ray.
constexpr float crouched_eye = 12;
constexpr float standing_eye = 26;
constexpr float dead_eye = -16;

// Already at half strength, so it is used as it stands while a parsed colour is halved.
constexpr std::array<float, 3> fallback_colour{0.5f, 0.095f, 0.095f};

}  // namespace

// A state of zero would stay zero for good; from any other start zero is never reached.
std::uint32_t xorshift32_step(std::uint32_t& state) {
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

void add_hit_particles(HitParticles& list, Vec3 position, Vec3 direction, std::uint32_t count, Instant now) {
    const std::uint32_t n = std::min<std::uint32_t>(count, max_hit_particles);
    if (n == 0) return;
    const Vec3 along = normalize(direction);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (list.particles.size() >= max_hit_particles) list.particles.pop_front();
        const float u1 = uniform(list.random);
        const float u2 = uniform(list.random);
        const float u3 = uniform(list.random);
        // The unit vector along the direction shifts the random cube, so sparks lean that way but
        // still scatter. Three draws of 0.5 give a zero cube vector and a spark that flies exactly
        // along the direction.
        const Vec3 spread = normalize(Vec3{2 * u1 - 1, 2 * u2 - 1, 2 * u3 - 1} + along);
        const float speed = 80 + 80 * uniform(list.random);
        list.particles.push_back(HitParticle{now, position, spread * speed});
    }
}

Vec3 add_shot_hit_sparks(HitParticles& list, const ShooterView& shooter, Vec3 enemy_origin, bool enemy_crouched,
                         float hit_effect, float particles_per_hit, Instant now) {
    // Dead is tested first, so a shooter who is both dead and crouched looks from 16 below the
    // origin.
    const float height = shooter.dead ? dead_eye : shooter.crouched ? crouched_eye : standing_eye;
    const Vec3 eye = shooter.origin + Vec3{0, 0, height};
    const Vec3 view = angle_vectors(shooter.yaw, shooter.pitch);
    const RayHit hit = ray_hits_player(eye, view, hit_ray_range, enemy_origin, enemy_crouched);
    const Vec3 point = hit.hit ? eye + view * hit.distance : enemy_origin;
    if (hit_effect == 0) return point;
    const float clamped = std::clamp(particles_per_hit, 0.0f, static_cast<float>(max_sparks_per_hit));
    add_hit_particles(list, point, eye - point, saturating_cast<std::uint32_t>(clamped), now);
    return point;
}

void add_body_gone_sparks(HitParticles& list, Vec3 position, Instant now) {
    add_hit_particles(list, position, Vec3{0, 0, 1}, body_gone_sparks, now);
}

void update_hit_particles(HitParticles& list, const HitEffectLook& look, Vec3 eye, Instant now,
                          std::vector<WorldMeshVertex>& triangles) {
    // fmax and fmin take a NaN time as the shortest life.
    const float life_ms = std::fmin(std::fmax(look.time_ms, 10.0f), 5000.0f);
    const auto life = std::chrono::nanoseconds(saturating_cast<std::int64_t>(life_ms * 1e6f));
    // Life is read anew each frame, so a changed time setting also applies to sparks already
    // flying. Removing at exactly the full life keeps the shrink factor below from going negative.
    while (!list.particles.empty() && time_since(now, list.particles.front().birth) >= life) {
        list.particles.pop_front();
    }

    std::array<float, 3> colour = fallback_colour;
    if (const std::optional<std::array<float, 3>> parsed = parse_hex_colour(look.colour)) {
        colour = {(*parsed)[0] * 0.5f, (*parsed)[1] * 0.5f, (*parsed)[2] * 0.5f};
    }
    const float size = std::fmax(look.size, 0.0f);
    const float life_s = life_ms / 1000.0f;
    for (const HitParticle& particle : list.particles) {
        const float t = std::chrono::duration<float>(time_since(now, particle.birth)).count();
        // The fall is 200 t squared, an acceleration of 400 units per second squared: after half a
        // second a spark is 50 units below its straight path.
        const Vec3 centre = particle.start + particle.velocity * t - Vec3{0, 0, 200 * t * t};
        const float half = size * 0.5f * (1 - t / life_s);
        const Vec3 to_eye = eye - centre;
        Vec3 right = normalize(cross(to_eye, Vec3{0, 0, 1}));
        // With the eye straight above or below the spark the cross product is zero; the x axis
        // stands in so that the square keeps its width.
        if (right == Vec3{}) right = Vec3{1, 0, 0};
        const Vec3 up = normalize(cross(right, to_eye));
        const Vec3 normal = normalize(to_eye);
        const Vec3 r = right * half;
        const Vec3 u = up * half;
        for (const Vec3& corner : {centre - r - u, centre + r - u, centre + r + u, centre - r - u, centre + r + u,
                                   centre - r + u}) {
            triangles.push_back({floats(corner), floats(normal), {0, 0, vertex_lit_layer}, colour});
        }
    }
}

}  // namespace varlo
