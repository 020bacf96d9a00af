#pragma once

#include "game/move_records.hpp"
#include "world/vec.hpp"

namespace varlo {

// How far above its origin a player looks from. A locked (dead) player's view
// drops to the floor, whatever its stance.
constexpr float eye_height(const MoveState& state) {
    if (state.locked) return -16.0f;
    return state.crouched ? 12.0f : 26.0f;
}

constexpr Vec3 eye_position(const MoveState& state) { return state.origin + Vec3{0, 0, eye_height(state)}; }

}  // namespace varlo
