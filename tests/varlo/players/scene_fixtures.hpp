#pragma once

// Small in-memory models for the frame's animation and posing tests: a
// player whose three parts are one triangle each (lower texture 0, upper 1,
// head 2, renderer ids 100-102, the bright copy's 200-202) with tag_torso,
// tag_head and tag_weapon, every animation one frame long; and a weapon
// whose gun (texture 0, id 300) has a tag_flash and a flash part (texture
// 1, id 301).

#include <chrono>

#include "model/player_model.hpp"
#include "platform/instant.hpp"
#include "varlo/players/player_animation.hpp"

namespace varlo::testing {

PlayerModel scene_player(bool with_bright = false, bool weapon_tag = true);
WeaponModel scene_weapon();

inline Instant at_ms(std::int64_t ms) { return Instant{} + std::chrono::hours(1) + std::chrono::milliseconds(ms); }

// A live player standing on the ground at the origin, looking along +x.
PlayerFrameInput standing(std::uint8_t client = 1);

}  // namespace varlo::testing
