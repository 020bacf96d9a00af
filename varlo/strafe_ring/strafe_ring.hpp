#pragma once

// The strafe helper ring: while the player is in the air, the directions
// round the crosshair in which the held movement keys gain horizontal speed,
// worked out once per frame from the viewed movement state. The angles
// always use the lightning gun's air acceleration. Entry points:
// StrafeRing, StrafeRingInputs, strafe_ring, strafe_ring_inputs,
// strafe_ring_step.

#include <array>
#include <optional>

#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "varlo/hud/records/hud_state.hpp"

namespace varlo {

struct ClientApp;

struct StrafeRing {
    std::array<RingSegment, 4> segments;  // side +1 lower, upper; side -1 lower, upper
    std::array<float, 2> optimal{};       // side +1, side -1
    float wish_offset = 0;
    float velocity_offset = 0;
};

// None on the ground, in noclip, while locked, with no horizontal key held
// or below 1 unit per second.
std::optional<StrafeRing> strafe_ring(const MoveState& viewed, const UserCmd& probe, const MoveParams& params);

// What the ring of a frame is made from.
struct StrafeRingInputs {
    bool shown = false;  // cg_strafehelper on, no demo playing, not a spectator's view
    MoveState viewed;
    UserCmd probe;       // the frame's command with no duration
    MoveParams params;   // of the followed server
};

StrafeRingInputs strafe_ring_inputs(const ClientApp& app, const MoveState& viewed);

// The ring of this frame into the HUD's record, or none when not shown.
void strafe_ring_step(HudState& hud, const StrafeRingInputs& inputs);

// The same on the client's own record.
void strafe_ring_step(ClientApp& app, const MoveState& viewed);

}  // namespace varlo
