#pragma once

// The hit feedback the HUD shows the moment the player deals damage:
// floating damage numbers (one per hit popping out in turn, or one per
// target adding up while hits keep coming), anchored where the hit landed
// or over the target, fading over their last 0.4 s; and the crosshair's
// tint and size while a hit is fresh. The numbers are kept in DamageNumbers
// (records/hud_records.hpp).
// Entry points: add_damage_number, place_damage_numbers,
// shown_damage_numbers, crosshair_hit_style, project_to_screen.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "game/wire.hpp"
#include "platform/instant.hpp"
#include "render/shader_constants.hpp"
#include "varlo/hud/records/hud_records.hpp"
#include "world/vec.hpp"

namespace varlo {

struct ClientApp;

// A hit worth `delta` (negative when the count went down) on `target`, with
// cg_damagenumbers as an integer: mode 2 adds to the target's number while
// it was updated less than 1 s ago; any other mode starts a number popping
// out in the next golden-angle direction.
void add_damage_number(DamageNumbers& list, std::int32_t mode, std::int32_t delta, std::uint8_t target, Instant now);

// The same with the client's cvar and frame time; the hit is remembered for
// the crosshair and for the sparks and anchors of the next HUD step.
void add_damage_number(ClientApp& app, std::int32_t delta, std::uint8_t target);

// Where this frame's hit landed, on which player.
struct LandedHit {
    std::uint8_t target = 0;
    Vec3 point;
};

// Unplaced numbers are anchored (a popping number of mode 1 on the player
// just hit at the hit point, any other 46 above its target's origin; none
// without a record); then, with a non-zero mode, numbers last updated 1 s
// or more ago leave the list.
void place_damage_numbers(DamageNumbers& list, std::span<const EntityState> others, std::optional<LandedHit> hit,
                          std::int32_t mode, Instant now);

// Screen pixels of a world point, or none behind the camera.
std::optional<std::array<float, 2>> project_to_screen(const Matrix4& view_proj, Vec3 point, float width,
                                                      float height);

// The numbers the HUD shows (none with mode 0): placed ones in front of the
// camera, moved along their velocity, fading over the last 0.4 s.
std::vector<ShownDamageNumber> shown_damage_numbers(const DamageNumbers& list, std::int32_t mode,
                                                    const Matrix4& view_proj, float width, float height,
                                                    Instant now);

// cg_crosshairhitstyle as an integer, cg_crosshairhitcolor's text and
// cg_crosshairhittime as a number of ms: the tint and size multipliers.
CrosshairHit crosshair_hit_style(std::int32_t style, std::string_view colour, float time_ms,
                                 std::optional<Instant> last_hit, std::int32_t last_delta, Instant now);

// A cvar's number as an integer: saturated, NaN as 0.
std::int32_t cvar_integer(float number);

}  // namespace varlo
