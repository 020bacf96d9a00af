#pragma once

// Movement parameters and small worlds shared by the movement step's tests.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/console.hpp"
#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "game/slide_move.hpp"
#include "platform/fatal.hpp"
#include "world/world.hpp"

namespace varlo::move_test {

inline MoveParams default_params() {
    Console console{"/nonexistent-varlo-cfg"};
    return move_params_from_cvars(register_move_cvars(console), console);
}

inline World world_of(std::vector<Brush> brushes, std::vector<JumpPad> pads = {}) {
    std::expected<World, MapError> world = World::build("test", std::move(brushes), {}, {}, {}, std::move(pads));
    if (!world) fatal("a test world that does not build: " + map_error_text(world.error()));
    return std::move(*world);
}

// A floor whose top is at z = 0.
inline Brush floor_brush() { return Brush::from_box({-2048, -2048, -64}, {2048, 2048, 0}); }

// A player put down on the ground below (x, y, floor_top + 24.2), as a
// landing leaves it.
inline MoveState standing_at(const World& world, float x, float y, float floor_top, bool crouched = false) {
    MoveState state;
    state.crouched = crouched;
    state.origin = {x, y, floor_top + 24.2f};
    pmove_ground_trace(state, world);
    EXPECT_TRUE(state.on_ground);
    return state;
}

}  // namespace varlo::move_test
