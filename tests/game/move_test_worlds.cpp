/*
 * Builds the default movement parameters, small brush worlds and grounded start states that the
 * movement tests share; a world that fails to build aborts the whole test program, so no test goes
 * on without its world.
 */
#include "tests/game/move_test_worlds.hpp"

#include <expected>

namespace varlo::move_test {

MoveParams default_params() {
    Console console{"/nonexistent-varlo-cfg"};
    return move_params_from_cvars(register_move_cvars(console), console);
}

World world_of(std::vector<Brush> brushes, std::vector<JumpPad> pads) {
    std::expected<World, MapError> world = World::build("test", std::move(brushes), {}, {}, {}, std::move(pads));
    if (!world) std::abort();
    return std::move(*world);
}

Brush floor_brush() { return Brush::from_box({-2048, -2048, -64}, {2048, 2048, 0}); }

MoveState standing_at(const World& world, float x, float y, float floor_top, bool crouched) {
    MoveState state;
    state.crouched = crouched;
    state.origin = {x, y, floor_top + 24.2f};
    // The trace has to find a floor just below the origin, or the EXPECT fails.
    pmove_ground_trace(state, world);
    EXPECT_TRUE(state.on_ground);
    return state;
}

}  // namespace varlo::move_test
