#pragma once

// The movement's ground probe (a quarter unit down from the player's box),
// remembered per thread for the places probed last. A step's closing probe is
// the next step's opening one wherever the player did not land on it, and a
// trace depends on nothing but its world and its sweep, so a remembered
// result is the one the trace would give.
//
// Entry point: ground_probe.

#include "world/world.hpp"

namespace varlo {

// world.trace(origin, origin - (0, 0, 0.25), player_mins, player_maxs(crouched)).
TraceResult ground_probe(const World& world, const Vec3& origin, bool crouched);

}  // namespace varlo
