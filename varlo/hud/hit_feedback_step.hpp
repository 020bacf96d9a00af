#pragma once

// The HUD step's part of the hit feedback: when the player dealt damage
// this frame, sparks fly from where his view ray meets the player hit;
// damage numbers are anchored and expire; the shown numbers and the
// crosshair's hit style go into the HUD record.
// Entry point: hit_feedback_step.

namespace varlo {

struct ClientApp;
struct HudState;

void hit_feedback_step(ClientApp& app, HudState& hud);

}  // namespace varlo
