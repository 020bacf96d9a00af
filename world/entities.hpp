#pragma once

// The map's entity text: parse_entities reads its blocks, and collect_spawns
// and collect_jump_pads pick out the entities the game uses. Pure functions of
// the text and tables given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "world/bsp_tables.hpp"
#include "world/vec.hpp"
#include "world/world.hpp"

namespace varlo {

// One block of the map's entity text: keys to values, compared exactly.
using Entity = std::unordered_map<std::string, std::string>;

// The entities in the order their blocks close. Only braces and double
// quotes mean anything; malformed text ends the parse early or is skipped.
std::vector<Entity> parse_entities(std::string_view text);

// Exactly three numbers among the white-space separated words (words that are
// not numbers are skipped), else none.
std::optional<Vec3> parse_vec3(std::string_view text);

// The "info_player_deathmatch" entities with a usable origin, lifted 9 units.
std::vector<Spawn> collect_spawns(const std::vector<Entity>& entities);

// The "trigger_push" entities whose brush model exists and whose target
// entity has a usable origin.
std::vector<JumpPad> collect_jump_pads(const std::vector<Entity>& entities, const BspTables& tables);

}  // namespace varlo
