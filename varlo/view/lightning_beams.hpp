#pragma once

// The lightning beams the client draws from what it knows each frame (its
// own from the gun to what the aim meets, one for every other player whose
// record says he fires), the hits it predicts while the player fires, the
// predicted hits the server fails to confirm in time, and the hit sparks
// drawn each frame.
// Entry points: LightningBeams, own_beam_targets, beam_length,
// beam_hits_target, predict_shot, settle_predicted_hits, hit_window,
// append_beam, lightning_beams_step.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "game/wire.hpp"
#include "platform/instant.hpp"
#include "render/world_mesh.hpp"
#include "varlo/feedback/hit_particles.hpp"
#include "world/vec.hpp"
#include "world/world.hpp"

namespace varlo {

struct ClientApp;

struct LightningBeams {
    std::deque<Instant> predicted_hits;  // oldest first, not yet confirmed
    std::optional<Instant> next_shot;
    std::optional<std::uint16_t> hit_counter;  // the last value seen
    std::uint32_t denied = 0;
    std::optional<Instant> last_denial;
    HitParticles sparks;
};

// The records the own beam can hit: those alive, in list order; with an
// opponent only his, else those not in a fight.
std::vector<EntityState> own_beam_targets(std::span<const EntityState> others, std::optional<std::uint8_t> opponent);

// A point swept from the eye over the range stops at the world; the beam
// ends there or at the nearest target the ray meets before.
float beam_length(const World& world, Vec3 eye, Vec3 direction, float range, std::span<const EntityState> targets);

// Whether the ray meets any target within the length plus half a unit.
bool beam_hits_target(Vec3 eye, Vec3 direction, float length, std::span<const EntityState> targets);

// One firing frame of the prediction: a hit is queued at most once per
// reload interval, on the rhythm of the first shot while frames come less
// than one interval apart, restarting from the frame after a pause.
void predict_shot(LightningBeams& beams, bool hits, std::chrono::nanoseconds reload, Instant now);

// The confirmation window: 250 ms plus the smoothed round trip when there
// is one.
std::chrono::nanoseconds hit_window(std::optional<std::chrono::nanoseconds> smoothed_rtt);

// The server's hit counter confirms predicted hits from the front (by its
// 16-bit difference from the last value seen; the first value confirms
// none); hits older than the window are then counted as denied.
void settle_predicted_hits(LightningBeams& beams, std::uint16_t hit_counter, std::chrono::nanoseconds window,
                           Instant now);

// A new connection or demo counts its hits from its own first value: the
// last value seen and the hits predicted before belong to the old one.
void forget_predicted_hits(LightningBeams& beams);

// The beam's two triangles, turned to the camera point, join the list.
void append_beam(std::vector<WorldMeshVertex>& triangles, Vec3 start, Vec3 end, Vec3 camera);

// The frame's whole step, after the scene view: the own beam and its
// predicted hits, the confirmations and denials, the other players' beams
// and the sparks, into the frame's dynamic triangles.
void lightning_beams_step(ClientApp& app);

}  // namespace varlo
