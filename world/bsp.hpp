#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "world/map_error.hpp"
#include "world/world.hpp"

namespace varlo {

// Turns the whole bytes of an IBSP map (version 46 or 47) into a world with
// its collision brushes, spawns, jump pads, render surfaces, lightmap pages
// and BSP tree. The name is only stored. Never reads outside the bytes; keeps
// no reference to them.
std::expected<World, MapError> load_bsp(std::string name, std::span<const std::uint8_t> bytes);

}  // namespace varlo
