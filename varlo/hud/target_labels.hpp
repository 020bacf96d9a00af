#pragma once

// What the HUD tells about other players: the label of the player under
// the crosshair (kept fading for a second after the crosshair leaves him),
// the labels above the heads of those on screen, made of the name with its
// rating title, the health and the accuracy as cg_playername,
// cg_playerhealth and cg_playeraccuracy choose; and the `lookat` testing
// command turning the view to the nearest other player. The crosshair
// label is kept in TargetLabels (records/hud_records.hpp).
// Entry points: label_mode, name_with_title, look_at_nearest,
// crosshair_target, label_text, kept_crosshair_label, head_labels,
// target_info_step.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "game/game_texts.hpp"
#include "game/wire.hpp"
#include "platform/instant.hpp"
#include "render/shader_constants.hpp"
#include "varlo/hud/records/hud_records.hpp"
#include "world/vec.hpp"

namespace varlo {

struct ClientApp;

// Where one of the three cvars shows its part.
struct LabelMode {
    bool crosshair = false;
    bool head = false;
};
// Rounded half away from zero (saturated, NaN as 0): 1 or 3 at the
// crosshair, 2 or 3 above the head.
LabelMode label_mode(float number);

struct TitledName {
    std::string text;
    std::optional<std::array<std::uint8_t, 3>> colour;
};
// The first row of the client: "title name" in the title's colour for
// tiers 1 to 4, else the bare name; none without a row.
std::optional<TitledName> name_with_title(std::span<const ScoreRow> rows, std::uint8_t client);

struct ViewAngles {
    float yaw = 0, pitch = 0;
};
// The angles from the eye to the nearest live record (8 above its origin,
// the earlier on a tie); none without one.
std::optional<ViewAngles> look_at_nearest(Vec3 eye, std::span<const EntityState> others);

// The index of the record the ray from the camera meets first within the
// range, alive and with a snapshot item; walls are not traced.
std::optional<std::size_t> crosshair_target(Vec3 camera, Vec3 direction, float range,
                                            std::span<const EntityState> drawn,
                                            std::span<const SnapshotItem> items);

// The label's lines for the parts shown: the titled name, and "{} hp"
// (never below 0) and "{}%" or "-%" joined by two spaces; none without a
// line.
struct LabelParts {
    bool name = false, health = false, accuracy = false;
};
std::optional<TargetLabel> label_text(const LabelParts& parts, std::span<const ScoreRow> rows,
                                      const SnapshotItem& item);

// The kept label without a new one: full until 0.8 s, fading to nothing at
// 1 s, then dropped.
std::optional<TargetLabel> kept_crosshair_label(TargetLabels& labels, Instant now);

// Labels 62 above each live record with an item, none behind the camera.
std::vector<TargetLabel> head_labels(const LabelParts& parts, std::span<const EntityState> drawn,
                                     std::span<const SnapshotItem> items, std::span<const ScoreRow> rows,
                                     const Matrix4& view_proj, float width, float height, float dpi_scale);

// The HUD step's part: the lookat request, then the crosshair and head
// labels into the HUD record.
void target_info_step(ClientApp& app, HudState& hud);

}  // namespace varlo
