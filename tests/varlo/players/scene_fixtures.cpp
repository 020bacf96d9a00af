/*
 * Builds the smallest models that can still be posed: one triangle for each part, joined by
 * unturned tags. fill_player makes both the normal and the bright player, so the two differ only
 * in their texture ids.
 */
#include "tests/varlo/players/scene_fixtures.hpp"

#include <string>
#include <utility>

namespace varlo::testing {

namespace {

// The corner sits at base with one side along +x and one along +z, so a posed triangle shows where
// both axes went.
Md3Surface triangle(std::array<float, 3> base) {
    Md3Surface surface;
    surface.name = "s";
    surface.vertex_count = 3;
    surface.triangles = {{0, 1, 2}};
    surface.tex_coords = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    surface.vertices = {{{base[0], base[1], base[2]}, {0, 0, 1}},
                        {{base[0] + 1, base[1], base[2]}, {0, 0, 1}},
                        {{base[0], base[1], base[2] + 1}, {0, 0, 1}}};
    return surface;
}

Orientation tag_at(float x, float z) { return {{x, 0, z}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}}; }

void fill_player(PlayerModel& model, std::size_t first_id, bool weapon_tag) {
    model.name = "little";
    model.lower.model.frame_count = 1;
    model.lower.model.tag_names = {"tag_torso"};
    // Heights add up along the tags: the torso stands 10 above the legs' origin, the head at 10 +
    // 15 = 25.
    model.lower.model.tags = {tag_at(0, 10)};
    model.lower.model.surfaces = {triangle({0, 0, -24})};
    // An index into texture_ids, not a renderer id: 0 leads to first_id.
    model.lower.surface_textures = {0};
    model.upper.model.frame_count = 1;
    model.upper.model.tag_names = {"tag_head"};
    model.upper.model.tags = {tag_at(0, 15)};
    if (weapon_tag) {
        model.upper.model.tag_names.push_back("tag_weapon");
        model.upper.model.tags.push_back(tag_at(5, 5));
    }
    model.upper.model.surfaces = {triangle({0, 0, 0})};
    model.upper.surface_textures = {1};
    model.head.model.frame_count = 1;
    model.head.model.surfaces = {triangle({0, 0, 0})};
    model.head.surface_textures = {2};
    // With a single frame the time can't change the pose, so tests may use any clock.
    for (std::size_t i = 0; i < model.animations.size(); ++i) model.animations[i] = {0, 1, 0, 10.0f};
    model.image_parts = {0, 1, 2};
    model.texture_ids = {first_id, first_id + 1, first_id + 2};
}

}  // namespace

PlayerModel scene_player(bool with_bright, bool weapon_tag) {
    PlayerModel model;
    fill_player(model, 100, weapon_tag);
    if (with_bright) {
        model.bright = std::make_unique<PlayerModel>();
        fill_player(*model.bright, 200, weapon_tag);
    }
    return model;
}

WeaponModel scene_weapon() {
    WeaponModel weapon;
    PlayerPart gun;
    gun.model.frame_count = 1;
    gun.model.tag_names = {"tag_flash"};
    gun.model.tags = {tag_at(10, 0)};
    gun.model.surfaces = {triangle({0, 0, 0})};
    gun.surface_textures = {0};
    PlayerPart flash;
    flash.model.frame_count = 1;
    flash.model.surfaces = {triangle({0, 0, 0})};
    flash.surface_textures = {1};
    // The order matters, because flash below is an index into parts.
    weapon.parts.push_back(std::move(gun));
    weapon.parts.push_back(std::move(flash));
    weapon.flash = 1;
    weapon.texture_ids = {300, 301};
    return weapon;
}

PlayerFrameInput standing(std::uint8_t client) {
    PlayerFrameInput input;
    input.client = client;
    input.on_ground = true;
    return input;
}

}  // namespace varlo::testing
