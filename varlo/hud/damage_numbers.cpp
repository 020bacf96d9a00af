/*
 * Follows a damage number from the hit to the screen and works out the crosshair's reaction to the
 * same hit. add_damage_number stores a number without a position, place_damage_numbers gives it an
 * anchor and drops old ones, and shown_damage_numbers projects those that are placed. A number
 * must therefore go through placing before it can be shown. Its creation time drives the movement,
 * and its last update drives both fading and removal.
 */
#include "varlo/hud/damage_numbers.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/hex_colour.hpp"
#include "common/int_text.hpp"
#include "common/numeric.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

using namespace std::chrono_literals;

// shown_damage_numbers counts down from its own 1.0 second, so the two have to change together.
constexpr std::chrono::nanoseconds number_life = 1s;
// In radians, about 137.5 degrees, so successive numbers leave in well separated directions.
constexpr double golden_angle = 2.399963;
constexpr float anchor_height = 46;
constexpr double fade_seconds = 0.4;

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// Less than 1 s since `then`, or `then` still ahead.
bool recent(Instant then, Instant now) { return now < then || now - then < number_life; }

}  // namespace

std::int32_t cvar_integer(float number) { return saturating_cast<std::int32_t>(number); }

void add_damage_number(DamageNumbers& list, std::int32_t mode, std::int32_t delta, std::uint8_t target, Instant now) {
    if (mode == 2) {
        // Numbers that pop are skipped, so one left over from another mode is never added to.
        const auto same = std::ranges::find_if(list.numbers, [&](const DamageNumber& n) {
            return !n.pops && n.target == target && recent(n.updated, now);
        });
        if (same != list.numbers.end()) {
            // The sum is made in 64 bits and clamped, because overflow of a signed 32-bit sum is
            // undefined; a total at the maximum simply stays there.
            same->damage = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                std::int64_t{same->damage} + delta, INT32_MIN, INT32_MAX));
            // Only the update time moves on. The placed flag stays set, so a growing number keeps
            // its first anchor even if the target runs off.
            same->updated = now;
            return;
        }
        list.numbers.push_back({false, {}, now, now, delta, {}, false, target});
        return;
    }
    ++list.pop_count;
    const double angle = list.pop_count * golden_angle;
    // In units per second: over its one-second life a number rises 48 and drifts 12 sideways.
    const Vec3 velocity{static_cast<float>(12 * std::cos(angle)), static_cast<float>(12 * std::sin(angle)), 48};
    list.numbers.push_back({false, {}, now, now, delta, velocity, true, target});
}

void add_damage_number(ClientApp& app, std::int32_t delta, std::uint8_t target) {
    DamageNumbers& list = app.damage_numbers;
    add_damage_number(list, cvar_integer(app.console[app.cvars.cg_damagenumbers].number), delta, target,
                      app.frame_start);
    // This is the latest hit alone, whereas a mode 2 number holds the running sum.
    list.last_delta = delta;
    list.hit_this_frame = target;
}

void place_damage_numbers(DamageNumbers& list, std::span<const EntityState> others, std::optional<LandedHit> hit,
                          std::int32_t mode, Instant now) {
    for (DamageNumber& n : list.numbers) {
        if (n.placed) continue;
        if (hit && n.pops && mode == 1 && n.target == hit->target) {
            n.position = hit->point;
            n.placed = true;
            continue;
        }
        const auto record = std::ranges::find_if(others, [&](const EntityState& e) { return e.slot == n.target; });
        // Without a record the number stays unplaced and is tried again on the next call.
        if (record == others.end()) continue;
        n.position = record->origin + Vec3{0, 0, anchor_height};
        n.placed = true;
    }
    if (mode == 0) return;
    // Age counts from the last update, so an adding number lives on as long as hits come less than
    // a second apart.
    std::erase_if(list.numbers, [&](const DamageNumber& n) { return !recent(n.updated, now); });
}

std::optional<std::array<float, 2>> project_to_screen(const Matrix4& m, Vec3 p, float width, float height) {
    const std::array<float, 4> v{p.x, p.y, p.z, 1};
    std::array<float, 4> clip{};
    for (std::size_t row = 0; row < 4; ++row) {
        // The matrix is stored column by column, hence col * 4 + row.
        for (std::size_t col = 0; col < 4; ++col) clip[row] += m[col * 4 + row] * v[col];
    }
    // At zero the division below has no result, and behind the camera it would mirror the point
    // onto the screen.
    if (clip[3] <= 0) return std::nullopt;
    // Maps -1 to 1 onto the screen with y turned over: a ratio of 1 is the top edge, -1 the
    // bottom, and 0 the middle.
    return std::array<float, 2>{(clip[0] / clip[3] * 0.5f + 0.5f) * width, (0.5f - clip[1] / clip[3] * 0.5f) * height};
}

std::vector<ShownDamageNumber> shown_damage_numbers(const DamageNumbers& list, std::int32_t mode,
                                                    const Matrix4& view_proj, float width, float height,
                                                    Instant now) {
    std::vector<ShownDamageNumber> shown;
    if (mode == 0) return shown;
    for (const DamageNumber& n : list.numbers) {
        if (!n.placed) continue;
        const double remaining = 1.0 - seconds(time_since(now, n.updated));
        // Full until 0.4 s remain, then linear: 0.8 s after the last update 0.2 s is left and the
        // opacity is 0.5.
        const auto opacity = static_cast<float>(std::min(1.0, remaining / fade_seconds));
        const Vec3 at = n.position + n.velocity * static_cast<float>(seconds(time_since(now, n.created)));
        const std::optional<std::array<float, 2>> screen = project_to_screen(view_proj, at, width, height);
        if (!screen) continue;
        shown.push_back({(*screen)[0], (*screen)[1], format_int(n.damage), opacity});
    }
    return shown;
}

CrosshairHit crosshair_hit_style(std::int32_t style, std::string_view colour, float time_ms,
                                 std::optional<Instant> last_hit, std::int32_t last_delta, Instant now) {
    // fmax and fmin take a NaN duration as none.
    const auto duration_ms = static_cast<std::int64_t>(std::fmin(std::fmax(time_ms, 0.0f), 1000.0f));
    // Durations under 1 ms were cut to zero above and end here, which also keeps the division
    // below from dividing by zero.
    if (!last_hit || duration_ms == 0 || style < 1 || style > 8) return {};
    const std::chrono::nanoseconds since = time_since(now, *last_hit);
    const std::chrono::nanoseconds duration = std::chrono::milliseconds(duration_ms);
    if (since >= duration) return {};
    // Runs from 1 at the hit down to 0 at the end, and scales both tint and size.
    const float p = static_cast<float>(1.0 - seconds(since) / seconds(duration));
    CrosshairHit result;
    if (style == 1 || style == 4 || style == 7) {
        // Heavier hits turn the tint from yellow to red. A delta of 40 gives k 0.6, so the tint
        // starts at (1, 0.6, 0) and is (1, 0.8, 0.5) halfway through; negative deltas count as 0.
        const float k = 1.0f - static_cast<float>(std::clamp(last_delta, 0, 100)) / 100.0f;
        result.tint = {1.0f, 1.0f + p * (k - 1.0f), 1.0f - p};
    } else if (style == 2 || style == 5 || style == 8) {
        const std::array<float, 3> hit = parse_hex_colour(colour).value_or(std::array<float, 3>{1, 0, 0});
        for (std::size_t i = 0; i < 3; ++i) result.tint[i] = 1.0f + p * (hit[i] - 1.0f);
    }
    // Styles 1 and 2 only tint, 3 and 6 only grow, and 4, 5, 7 and 8 do both. Styles 3 to 5 start
    // at 1.5 times the size, 6 to 8 at 1.25.
    const float pulse = style >= 3 && style <= 5 ? 0.5f : style >= 6 ? 0.25f : 0.0f;
    result.size = 1.0f + p * pulse;
    return result;
}

}  // namespace varlo
