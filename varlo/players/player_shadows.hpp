#pragma once

// Player shadows laid on the world: below each caster a short box sweep
// finds the floor, and the faces of the brushes around that point that
// face the same way as the floor are cut to a square around the caster
// (turned with its yaw) and become see-through decal triangles, darker the
// nearer the caster stands. The brush grid is walked so that each brush is
// cut once per caster. Entry points: ShadowCaster, ShadowLook,
// append_player_shadows.

#include <span>
#include <vector>

#include "render/decal_pass.hpp"
#include "world/vec.hpp"
#include "world/world.hpp"

namespace varlo {

struct ShadowCaster {
    Vec3 position;
    float yaw = 0;  // degrees
};

// cg_shadowalpha and cg_shadowscale as numbers.
struct ShadowLook {
    float alpha = 1;
    float scale = 1;
};

inline constexpr float shadow_reach = 128;       // how far below a caster a floor still takes its shadow
inline constexpr float shadow_half_size = 24;    // times cg_shadowscale
inline constexpr float shadow_lift = 0.25f;      // off the face, against depth fighting
inline constexpr float shadow_min_facing = 0.5f;  // faces within 60 degrees of the floor's normal

// Appends three vertices per triangle for every caster that has a floor
// within reach: alpha (1 - fraction) x clamp(alpha, 0, 1), a square of
// 2 x 24 x scale units.
void append_player_shadows(const World& world, std::span<const ShadowCaster> casters, const ShadowLook& look,
                           std::vector<DecalVertex>& out);

}  // namespace varlo
