#include "server/sim/antilag.hpp"

#include <algorithm>
#include <compare>
#include <iterator>

#include "common/numeric.hpp"
#include "game/aim.hpp"
#include "game/game_rules.hpp"
#include "game/game_texts.hpp"
#include "server/sim/fights.hpp"

namespace varlo {

namespace {

// The player cylinder widened by the margin on every side.
UprightCylinder player_cylinder(const AntilagPosition& at, float margin) {
    return {.centre_x = at.position.x,
            .centre_y = at.position.y,
            .radius = 15.0f + margin,
            .low = at.position.z + player_mins.z - margin,
            .high = at.position.z + player_maxs(at.crouched).z + margin};
}

Vec3 blend(const Vec3& newer, const Vec3& older, float u) {
    const float v = 1.0f - u;
    return {newer.x * u + older.x * v, newer.y * u + older.y * v, newer.z * u + older.z * v};
}

const AntilagPosition* position_of(const std::vector<AntilagPosition>& positions, std::uint64_t slot) {
    const auto found = std::ranges::lower_bound(positions, slot, {}, &AntilagPosition::slot);
    if (found == positions.end() || found->slot != slot) return nullptr;
    return &*found;
}

// Every player position at the time, in slot order, handed to `visit` one
// at a time: the two recorded ticks around the time blended in place (the
// newer entry's players, each moved back towards its older position by how
// far the time lies from the newer entry), so a shot reads the history
// without copying it. With nothing recorded, the present predicted
// positions.
template <typename Visit>
void visit_positions_at(const GameState& state, std::uint64_t target_us, Visit&& visit) {
    const std::deque<AntilagEntry>& entries = state.antilag_history.entries;
    if (entries.empty()) {
        for (const AntilagPosition& at : predicted_positions(state.players)) visit(at);
        return;
    }
    const auto newer =
        std::ranges::partition_point(entries, [&](const AntilagEntry& entry) { return entry.time_us < target_us; });
    if (newer == entries.end() || newer == entries.begin()) {
        for (const AntilagPosition& at : (newer == entries.end() ? entries.back() : *newer).positions) visit(at);
        return;
    }
    const AntilagEntry& older = *std::prev(newer);
    const float u = static_cast<float>(target_us - older.time_us) / static_cast<float>(newer->time_us - older.time_us);
    for (AntilagPosition at : newer->positions) {
        if (const AntilagPosition* before = position_of(older.positions, at.slot)) {
            at.position = blend(at.position, before->position, u);
        }
        visit(at);
    }
}

}  // namespace

std::vector<AntilagPosition> predicted_positions(const std::vector<std::optional<Player>>& players) {
    std::vector<AntilagPosition> positions;
    for (std::uint64_t slot = 0; slot < players.size(); ++slot) {
        const std::optional<Player>& living = players[slot];
        if (!living || !living->alive()) continue;
        const float lead_s = static_cast<float>(std::min(living->lag_us, antilag_prediction_cap_us)) / 1e6f;
        positions.push_back({.slot = slot,
                             .position = living->move.origin + living->move.velocity * lead_s,
                             .crouched = living->move.crouched});
    }
    return positions;
}

void record_antilag(GameState& state) {
    std::deque<AntilagEntry>& entries = state.antilag_history.entries;
    entries.push_back({.time_us = game_time_us(state.clock), .positions = predicted_positions(state.players)});
    while (entries.size() > antilag_history_limit) entries.pop_front();
}

float wall_limit(const World& world, const Vec3& eye, const Vec3& direction, float range) {
    const TraceResult wall = world.trace(eye, eye + direction * range, {}, {});
    return range * wall.fraction;
}

std::uint64_t antilag_cap_us(const GameState& state, const Console& console) {
    const bool source = parse_netmode(console[state.cvars.netmode].value) == NetMode::source;
    const float cap_ms = console[source ? state.cvars.maxunlag : state.cvars.antilag_maxms].number;
    // NaN stays NaN through the max and converts to 0.
    return saturating_cast<std::uint64_t>(std::max(cap_ms, 0.0f) * 1000.0f);
}

std::uint64_t antilag_target_us(const GameState& state, std::uint64_t shooter_slot, const Console& console) {
    const std::uint64_t now_us = game_time_us(state.clock);
    const std::uint64_t cap_us = antilag_cap_us(state, console);
    const std::uint64_t earliest = now_us > cap_us ? now_us - cap_us : 0;
    const Player* shooter = player(state, shooter_slot);
    const std::uint64_t view = shooter && shooter->view_time ? *shooter->view_time : now_us;
    if (view < earliest) return earliest;
    if (view < now_us) return view;
    return now_us;
}

std::vector<AntilagPosition> antilag_positions_at(const GameState& state, std::uint64_t target_us) {
    std::vector<AntilagPosition> positions;
    visit_positions_at(state, target_us, [&](const AntilagPosition& at) { positions.push_back(at); });
    return positions;
}

std::optional<AntilagHit> antilag_hit_check(const GameState& state, std::uint64_t shooter_slot, const Vec3& eye,
                                            const Vec3& direction, float range, float margin,
                                            const Console& console) {
    return antilag_hit_before(state, shooter_slot, eye, direction, wall_limit(state.world, eye, direction, range), margin,
                              console);
}

std::optional<AntilagHit> antilag_hit_before(const GameState& state, std::uint64_t shooter_slot, const Vec3& eye,
                                             const Vec3& direction, float limit, float margin,
                                             const Console& console) {
    const bool fight_lock = game_rules_from_cvars(state.cvars.rules, console).fight_lock;
    std::optional<AntilagHit> nearest;
    visit_positions_at(state, antilag_target_us(state, shooter_slot, console), [&](const AntilagPosition& at) {
        if (at.slot == shooter_slot) return;
        if (fight_lock && !fight_lock_allows_hit(state, shooter_slot, at.slot)) return;
        const RayHit hit = ray_hits_cylinder(eye, direction, limit, player_cylinder(at, margin));
        if (!hit.hit) return;
        if (!nearest || std::strong_order(hit.distance, nearest->distance) < 0) {
            nearest = AntilagHit{.slot = at.slot, .distance = hit.distance};
        }
    });
    return nearest;
}

}  // namespace varlo
