#pragma once

#include "world/world.hpp"

namespace varlo {

// The built-in test map "square": a flat floor with its top at z = 0, four
// walls around the playing area x, y in [-1024, 1024], and eight spawn points
// on a circle facing the centre. Needs no file and cannot fail.
World square_world();

}  // namespace varlo
