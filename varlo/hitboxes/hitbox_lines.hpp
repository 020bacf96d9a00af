#pragma once

// The players' hitboxes as 3-D lines for the renderer's line pass (walls
// hide them): the damage cylinder of each chosen live player and, on
// request, the movement box. Rebuilt every frame from the frame's players
// and the cvars; nothing is kept. Entry points: HitboxPlayer,
// HitboxSettings, HitboxLines, hitbox_lines.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "render/line_segments.hpp"
#include "world/vec.hpp"

namespace varlo {

struct HitboxPlayer {
    Vec3 origin;
    std::uint8_t client = 0;
    bool crouched = false;
    bool dead = false;
};

// The cvars, numbers as the console reads them, colours and the player
// choice as their texts.
struct HitboxSettings {
    float draw = 0;                        // cg_drawhitboxes
    std::string_view colour = "ff3030";    // cg_hitboxcolor
    float alpha = 1;                       // cg_hitboxalpha
    float thickness = 1;                   // cg_hitboxthickness
    std::string_view players = "others";   // cg_hitboxplayers
    float collision = 0;                   // cg_hitboxcollision
    std::string_view collision_colour = "30a0ff";  // cg_hitboxcollisioncolor
};

struct HitboxLines {
    std::vector<LineSegment> segments;
    float thickness = 0;  // pixels, 0 to 32
};

inline constexpr float hitbox_radius = 15;
inline constexpr float hitbox_below = 24;
inline constexpr float hitbox_above = 32;
inline constexpr float hitbox_above_crouched = 16;

// Per drawn player in list order: 16 bottom, 16 top and 8 vertical
// cylinder segments, then the collision box's 12 edges when asked for.
HitboxLines hitbox_lines(std::span<const HitboxPlayer> players, std::uint8_t own_client,
                         const HitboxSettings& settings);

}  // namespace varlo
