#pragma once

// Movement parameters and small worlds shared by the movement step's tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "common/console.hpp"
#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "game/slide_move.hpp"
#include "world/world.hpp"

namespace varlo::move_test {

MoveParams default_params();

World world_of(std::vector<Brush> brushes, std::vector<JumpPad> pads = {});

// A floor whose top is at z = 0.
Brush floor_brush();

// A player put down on the ground below (x, y, floor_top + 24.2), as a
// landing leaves it.
MoveState standing_at(const World& world, float x, float y, float floor_top, bool crouched = false);

}  // namespace varlo::move_test
