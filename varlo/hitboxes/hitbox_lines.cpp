/*
 * Turns the frame's players into coloured line segments, with the settings deciding who is drawn
 * and how. hitbox_lines reads the colours and the shared alpha once, then for each chosen player
 * works out one bottom and one top height and gives the same pair to add_cylinder and, if asked,
 * add_box. Both append to one segment list, so the shapes of a player stand next to each other in
 * it.
 */
#include "varlo/hitboxes/hitbox_lines.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/hex_colour.hpp"

namespace varlo {

namespace {

// Must stay even: uprights stand on every second corner, and an odd count would put two of them
// side by side.
constexpr int cylinder_sides = 16;
constexpr std::array<float, 3> default_hitbox_colour{1.0f, 0.19f, 0.19f};
constexpr std::array<float, 3> default_collision_colour{0.19f, 0.63f, 1.0f};

// NaN reads as the low end.
float clamped(float value, float low, float high) { return value >= low ? std::min(value, high) : low; }

Float4 with_alpha(const std::array<float, 3>& rgb, float alpha) { return {rgb[0], rgb[1], rgb[2], alpha}; }

// Any text other than "all" or "self" acts as "others", so a mistyped choice still draws the
// opponents. Dead players are left out whatever the choice.
bool drawn(const HitboxPlayer& player, std::uint8_t own_client, std::string_view who) {
    if (player.dead) return false;
    if (who == "all") return true;
    if (who == "self") return player.client == own_client;
    return player.client != own_client;
}

// The heights are absolute z values, not offsets from the origin. Corners are 22.5 degrees apart,
// and corner 16 comes round to corner 0 to close each ring.
void add_cylinder(std::vector<LineSegment>& out, const HitboxPlayer& player, float bottom, float top, Float4 colour) {
    const auto point = [&](int k, float z) {
        const float a = static_cast<float>(k) * 2.0f * 3.14159265358979f / cylinder_sides;
        return std::array<float, 3>{player.origin.x + hitbox_radius * std::cos(a),
                                    player.origin.y + hitbox_radius * std::sin(a), z};
    };
    for (int k = 0; k < cylinder_sides; ++k) {
        out.push_back({colour, point(k, bottom), point(k + 1, bottom)});
        out.push_back({colour, point(k, top), point(k + 1, top)});
        if (k % 2 == 0) out.push_back({colour, point(k, bottom), point(k, top)});
    }
}

// The box keeps to the world axes however the player turns. Its half width equals the cylinder's
// radius, so the cylinder touches the sides while the box corners lie about 21.2 units from the
// axis.
void add_box(std::vector<LineSegment>& out, const HitboxPlayer& player, float bottom, float top, Float4 colour) {
    const float x0 = player.origin.x - hitbox_radius, x1 = player.origin.x + hitbox_radius;
    const float y0 = player.origin.y - hitbox_radius, y1 = player.origin.y + hitbox_radius;
    for (const float z : {bottom, top}) {
        out.push_back({colour, {x0, y0, z}, {x1, y0, z}});
        out.push_back({colour, {x1, y0, z}, {x1, y1, z}});
        out.push_back({colour, {x1, y1, z}, {x0, y1, z}});
        out.push_back({colour, {x0, y1, z}, {x0, y0, z}});
    }
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}}) {
        out.push_back({colour, {x, y, bottom}, {x, y, top}});
    }
}

}  // namespace

HitboxLines hitbox_lines(std::span<const HitboxPlayer> players, std::uint8_t own_client,
                         const HitboxSettings& settings) {
    HitboxLines lines;
    if (settings.draw == 0.0f) return lines;
    const float alpha = clamped(settings.alpha, 0.0f, 1.0f);
    const Float4 colour = with_alpha(parse_hex_colour(settings.colour).value_or(default_hitbox_colour), alpha);
    // Any number but zero turns the box on, negative ones included.
    const bool collision = !(settings.collision == 0.0f);
    const Float4 box_colour =
        with_alpha(parse_hex_colour(settings.collision_colour).value_or(default_collision_colour), alpha);
    for (const HitboxPlayer& player : players) {
        if (!drawn(player, own_client, settings.players)) continue;
        // The bottom does not depend on crouching: with the origin at z 100 a standing player
        // spans 76 to 132 and a crouched one 76 to 116.
        const float bottom = player.origin.z - hitbox_below;
        const float top = player.origin.z + (player.crouched ? hitbox_above_crouched : hitbox_above);
        add_cylinder(lines.segments, player, bottom, top, colour);
        if (collision) add_box(lines.segments, player, bottom, top, box_colour);
    }
    lines.thickness = clamped(settings.thickness, 0.0f, 32.0f);
    return lines;
}

}  // namespace varlo
