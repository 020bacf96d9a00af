#pragma once

// Which sides of a map's surfaces show, as the game data's shader scripts
// (scripts/*.shader) say with their "cull" line: a surface of a shader that
// says "cull none", "cull disable" or "cull twosided" shows both sides (grates,
// flags, foliage); "cull back" shows only its back; every other surface, with
// or without a script, shows only its front, so its back faces need not be
// drawn.
// Entry points: parse_shader_sides (one script's text), read_shader_sides
// (every script of the game files), ShaderSides::of.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/game_files.hpp"

namespace varlo {

enum class SurfaceSides : std::uint8_t { front, back, both };

// The sides of the shaders the scripts name, by lower-cased name (a
// backslash read as a slash); a shader named twice keeps its first reading.
struct ShaderSides {
    std::unordered_map<std::string, SurfaceSides> by_name;

    // The front alone for a shader no script names.
    SurfaceSides of(std::string_view shader) const;
};

// Adds the shaders of one script's text, skipping // and /* */ comments. A
// "cull" counts only in a shader's own body, not inside one of its stages,
// and the last one there holds; "cull" with no word after it on its line
// keeps the front.
void parse_shader_sides(std::string_view script, ShaderSides& sides);

// Every "scripts/*.shader" of the game files, in the order of their paths,
// each read as the lookup finds it (a player's copy before the archives').
ShaderSides read_shader_sides(GameFiles& files);

}  // namespace varlo
