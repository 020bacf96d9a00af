/*
 * Turns the drawn players, the snapshot items and the score rows into the labels the HUD shows at
 * the crosshair and above heads. The step first answers a look-at request, so the crosshair ray of
 * the same frame already follows the turned angles. A ray then picks a player, whose label
 * replaces the kept one and restarts its age; a frame that yields no new label shows the kept one,
 * faded by that age. Head labels keep no state between frames. An entity finds its item and its
 * score row by slot number.
 */
#include "varlo/hud/target_labels.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/numeric.hpp"
#include "common/output.hpp"
#include "game/game_rules.hpp"
#include "game/aim.hpp"
#include "varlo/camera/view_camera.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/hud/damage_numbers.hpp"

namespace varlo {

namespace {

using namespace std::chrono_literals;

constexpr float degrees_per_radian = 57.29578f;
constexpr float head_label_height = 62;
constexpr std::chrono::nanoseconds label_life = 1s;
constexpr double label_fade_seconds = 0.2;

struct Title {
    std::string_view text;
    std::array<std::uint8_t, 3> colour;
};
// Indexed by tier minus 1, so the order here is the order of the tiers: tier 1 reads "cm", tier 4
// "gm". A further entry also needs the range check in name_with_title widened.
constexpr std::array<Title, 4> titles{{{"cm", {79, 209, 165}},
                                       {"m", {90, 169, 255}},
                                       {"im", {180, 140, 255}},
                                       {"gm", {242, 193, 78}}}};

// The pointer leads into the caller's items and lives no longer than they do; null when no item
// has the slot.
const SnapshotItem* item_of(std::span<const SnapshotItem> items, std::uint8_t client) {
    const auto it = std::ranges::find_if(items, [&](const SnapshotItem& item) { return item.slot == client; });
    return it == items.end() ? nullptr : &*it;
}

}  // namespace

LabelMode label_mode(float number) {
    // The rounded number may lie outside the integer's range, where a plain cast would be
    // undefined. 2.5 rounds to 3 and shows both places; 0 or 4 shows neither.
    const std::int32_t mode = saturating_cast<std::int32_t>(std::round(number));
    return {mode == 1 || mode == 3, mode == 2 || mode == 3};
}

std::optional<TitledName> name_with_title(std::span<const ScoreRow> rows, std::uint8_t client) {
    const auto row = std::ranges::find_if(rows, [&](const ScoreRow& r) { return r.slot == client; });
    if (row == rows.end()) return std::nullopt;
    // Both ends are tested before the tier becomes an index, so a tier of 0 or 5 falls through to
    // the bare name instead of reading outside the table.
    if (row->rating && row->rating->tier >= 1 && row->rating->tier <= 4) {
        const Title& title = titles[row->rating->tier - 1];
        return TitledName{fmt::format("{} {}", title.text, row->name), title.colour};
    }
    return TitledName{row->name, std::nullopt};
}

std::optional<ViewAngles> look_at_nearest(Vec3 eye, std::span<const EntityState> others) {
    std::optional<Vec3> nearest;
    float best = std::numeric_limits<float>::infinity();
    for (const EntityState& e : others) {
        if (e.dead) continue;
        const Vec3 point = e.origin + Vec3{0, 0, 8};
        const float distance = length(point - eye);
        // The first live record is taken whatever its distance; the strict comparison then lets
        // only a nearer one replace it.
        if (!nearest || distance < best) {
            nearest = point;
            best = distance;
        }
    }
    if (!nearest) return std::nullopt;
    const Vec3 d = *nearest - eye;
    // Pitch is negated because looking up is negative here: d = (100, 0, 100) gives yaw 0 and
    // pitch -45. With two arguments atan2 also copes with a point straight above, where the
    // horizontal length is 0.
    return ViewAngles{std::atan2(d.y, d.x) * degrees_per_radian,
                      -std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) * degrees_per_radian};
}

std::optional<std::size_t> crosshair_target(Vec3 camera, Vec3 direction, float range,
                                            std::span<const EntityState> drawn,
                                            std::span<const SnapshotItem> items) {
    std::optional<std::size_t> target;
    float best = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const EntityState& e = drawn[i];
        const RayHit hit = ray_hits_player(camera, direction, range, e.origin, e.crouched);
        // Skipped records do not stop the ray, so a live player behind a dead one can still be the
        // target. Demanding an item here is what lets target_info_step dereference item_of for the
        // target without a null test.
        if (!hit.hit || e.dead || item_of(items, e.slot) == nullptr) continue;
        if (!target || hit.distance < best) {
            target = i;
            best = hit.distance;
        }
    }
    return target;
}

std::optional<TargetLabel> label_text(const LabelParts& parts, std::span<const ScoreRow> rows,
                                      const SnapshotItem& item) {
    std::vector<std::string> lines;
    TargetLabel label;
    if (parts.name) {
        // A client without a score row just loses the name line; the health and accuracy line can
        // still make a label.
        if (std::optional<TitledName> name = name_with_title(rows, item.slot)) {
            lines.push_back(std::move(name->text));
            label.colour = name->colour;
        }
    }
    std::vector<std::string> stats;
    if (parts.health) stats.push_back(fmt::format("{} hp", std::max<int>(item.health, 0)));
    if (parts.accuracy) stats.push_back(item.accuracy ? fmt::format("{}%", *item.accuracy) : std::string("-%"));
    // With all parts on, tier 4, health 75 and accuracy 38, the text is "gm", a space and the
    // name, then on a second line "75 hp  38%". Position is left at its default for the caller to
    // fill.
    if (!stats.empty()) lines.push_back(fmt::format("{}", fmt::join(stats, "  ")));
    if (lines.empty()) return std::nullopt;
    label.text = fmt::format("{}", fmt::join(lines, "\n"));
    return label;
}

std::optional<TargetLabel> kept_crosshair_label(TargetLabels& labels, Instant now) {
    if (!labels.crosshair) return std::nullopt;
    const std::chrono::nanoseconds age = time_since(now, labels.refreshed);
    if (age >= label_life) {
        labels.crosshair.reset();
        return std::nullopt;
    }
    // The fade is applied to a copy. The stored label keeps its full alpha, so each frame computes
    // the fade from the age alone and nothing accumulates.
    TargetLabel shown = *labels.crosshair;
    // At an age of 0.9 s, 0.1 s is left and 0.1 / 0.2 gives alpha 0.5. At 0.3 s the quotient is
    // 3.5, which the minimum holds at 1.
    shown.alpha = static_cast<float>(
        std::min(1.0, std::chrono::duration<double>(label_life - age).count() / label_fade_seconds));
    return shown;
}

std::vector<TargetLabel> head_labels(const LabelParts& parts, std::span<const EntityState> drawn,
                                     std::span<const SnapshotItem> items, std::span<const ScoreRow> rows,
                                     const Matrix4& view_proj, float width, float height, float dpi_scale) {
    std::vector<TargetLabel> labels;
    for (const EntityState& e : drawn) {
        const SnapshotItem* item = item_of(items, e.slot);
        if (e.dead || item == nullptr) continue;
        std::optional<TargetLabel> label = label_text(parts, rows, *item);
        if (!label) continue;
        const std::optional<std::array<float, 2>> screen =
            project_to_screen(view_proj, e.origin + Vec3{0, 0, head_label_height}, width, height);
        if (!screen) continue;
        // The projection works in pixels, the label in UI points: x = 960 at a scale of 1.5
        // becomes 640.
        label->position = {(*screen)[0] / dpi_scale, (*screen)[1] / dpi_scale};
        labels.push_back(std::move(*label));
    }
    return labels;
}

void target_info_step(ClientApp& app, HudState& hud) {
    if (app.lookat_request) {
        const Vec3 eye = view_eye_point(app.local_view, 0);
        if (const std::optional<ViewAngles> angles = look_at_nearest(eye, app.viewed_players.other_players)) {
            app.view_yaw = angles->yaw;
            app.view_pitch = angles->pitch;
        } else {
            console_print(app.console, "no one to look at");
        }
    }
    const Instant now = app.frame_start;
    const LabelMode name = label_mode(app.console[app.cvars.cg_playername].number);
    const LabelMode health = label_mode(app.console[app.cvars.cg_playerhealth].number);
    const LabelMode accuracy = label_mode(app.console[app.cvars.cg_playeraccuracy].number);
    const ViewedPlayers& viewed = app.viewed_players;
    const float width = static_cast<float>(viewed.back_buffer_width);
    const float height = static_cast<float>(viewed.back_buffer_height);
    const float dpi = app.cameras.dpi_scale;
    std::optional<TargetLabel> fresh;
    if (app.situation.in_game) {
        const std::span<const SnapshotItem> items = app.server_view.items;
        const std::span<const ScoreRow> rows = app.server_view.score_rows;
        const float range = game_rules_from_cvars(app.game_cvars.rules, app.console).range_lg;
        const std::optional<std::size_t> target =
            crosshair_target(app.cameras.hud.camera, angle_vectors(app.view_yaw, app.view_pitch), range,
                             viewed.drawn_players, items);
        if (target) {
            const EntityState& e = viewed.drawn_players[*target];
            // This can stay empty although a player was hit, when no crosshair part is switched on
            // or the only one is a name without a row. The kept label then goes on fading.
            fresh = label_text({name.crosshair, health.crosshair, accuracy.crosshair}, rows, *item_of(items, e.slot));
        }
        hud.head_labels = head_labels({name.head, health.head, accuracy.head}, viewed.drawn_players, items, rows,
                                      app.cameras.hud.view_proj, width, height, dpi);
    }
    if (fresh) {
        // Centred across and 40 percent down: 1920 by 1080 at scale 1 gives (960, 432). The
        // position is set before the label is stored, so the fading copies stay at the same place.
        fresh->position = {0.5f * width / dpi, 0.4f * height / dpi};
        app.target_labels.crosshair = fresh;
        app.target_labels.refreshed = now;
        hud.crosshair_label = fresh;
        return;
    }
    // Reached outside a game as well, so a label still on show runs out its second there.
    hud.crosshair_label = kept_crosshair_label(app.target_labels, now);
}

}  // namespace varlo
