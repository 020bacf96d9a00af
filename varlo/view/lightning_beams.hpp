#pragma once

// The lightning beams the client draws from what it knows each frame (its
// own from the gun to what the aim meets, one for every other player whose
// record says he fires), the hits it predicts while the player fires, the
// predicted hits the server fails to confirm in time, and the hit sparks
// drawn each frame.
// Its record is LightningBeams (records/view_records.hpp, with the
// forgetting of predicted hits a new source asks for).
// Entry points: own_beam_targets, beam_length, beam_hits_target, predict_shot, settle_predicted_hits, hit_window,
// append_beam, LightningBeamInputs, lightning_beam_inputs,
// lightning_beams_step.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "game/wire.hpp"
#include "platform/instant.hpp"
#include "render/world_mesh.hpp"
#include "varlo/feedback/hit_particles.hpp"
#include "varlo/view/records/view_records.hpp"
#include "world/vec.hpp"
#include "world/world.hpp"

namespace varlo {

struct ClientApp;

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

// The beam's two triangles, turned to the camera point, join the list.
void append_beam(std::vector<WorldMeshVertex>& triangles, Vec3 start, Vec3 end, Vec3 camera);

// What the frame's beams are made from. The spans and the sparks' colour
// point into the client's
// records, which the step leaves alone.
struct LightningBeamInputs {
    const World* world = nullptr;  // the local game's map; without one there are no beams
    Instant now{};
    bool shown = false;            // cg_beams
    Vec3 camera;                   // the scene camera the beams turn to
    // The own beam: from the eye along the view, drawn from the gun or the eye.
    bool fires = false;
    Vec3 eye;
    Vec3 direction;
    Vec3 own_start;
    std::span<const EntityState> others;
    std::optional<std::uint8_t> opponent;  // the fight's, in a game
    float range = 0;
    std::chrono::nanoseconds reload{0};
    bool predicts = false;         // in a game and not a spectator's view
    // The server's confirmations, with a source.
    bool confirms = false;
    std::uint16_t hit_counter = 0;
    std::optional<std::chrono::nanoseconds> rtt;
    // The other players' beams: the drawn players, the local player among
    // their targets unless he watches freely.
    std::span<const EntityState> drawn;
    bool local_targetable = false;
    Vec3 local_origin;
    bool local_crouched = false;
    HitEffectLook sparks;
};

LightningBeamInputs lightning_beam_inputs(const ClientApp& app);

// The frame's whole step, after the scene view: the own beam and its
// predicted hits, the confirmations and denials (the last one also into
// `last_denied_hit`), the other players' beams and the sparks, into
// `triangles`.
void lightning_beams_step(const LightningBeamInputs& inputs, LightningBeams& beams,
                          std::optional<Instant>& last_denied_hit, std::vector<WorldMeshVertex>& triangles);

// The same on the client's own records.
void lightning_beams_step(ClientApp& app);

}  // namespace varlo
