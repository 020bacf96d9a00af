#include "server/sim/bodies.hpp"

#include <cmath>
#include <cstddef>
#include <optional>
#include <ranges>
#include <vector>

#include "game/aim.hpp"
#include "game/game_rules.hpp"
#include "server/sim/antilag.hpp"
#include "server/sim/fights.hpp"
#include "server/sim/cvar_records.hpp"

namespace varlo {

namespace {

// A body is a cylinder of this radius around its position, from this far
// below it to this far above.
constexpr float body_radius = 23.0f;
constexpr float body_depth = 44.0f;
constexpr float body_height = 12.0f;

bool too_old(const GameTime& death_time, const GameTime& clock) {
    const std::optional<GameTime> age = game_time_between(death_time, clock);
    return age && *age >= body_lifetime;
}

bool breakable(const GameTime& death_time, const GameTime& clock) {
    const std::optional<GameTime> age = game_time_between(death_time, clock);
    return age && *age >= body_breakable_from && *age < body_lifetime;
}

struct BodyTarget {
    std::uint64_t slot = 0;
    Vec3 position;
    std::optional<std::size_t> record;  // index in `bodies`; none for a corpse
};

// Every breakable body record in record order, then every breakable corpse
// in slot order, handed to `visit` one at a time: a beam asks on every
// shot, and a list of them would take the heap each time.
template <typename Visit>
void visit_breakable(const GameState& state, Visit&& visit) {
    for (std::size_t index = 0; index < state.bodies.size(); ++index) {
        const Body& body = state.bodies[index];
        if (breakable(body.death_time, state.clock)) visit(BodyTarget{body.slot, body.position, index});
    }
    for (std::uint64_t slot = 0; slot < state.players.size(); ++slot) {
        const Player* dead = player(state, slot);
        if (!dead || !dead->death_time || dead->body_gone || !breakable(*dead->death_time, state.clock)) continue;
        visit(BodyTarget{slot, dead->move.origin, std::nullopt});
    }
}

UprightCylinder body_cylinder(const Vec3& position) {
    return {.centre_x = position.x,
            .centre_y = position.y,
            .radius = body_radius,
            .low = position.z - body_depth,
            .high = position.z + body_height};
}

}  // namespace

bool beam_meets_a_body(const GameState& state, const Vec3& eye, const Vec3& direction, float range) {
    bool met = false;
    visit_breakable(state, [&](const BodyTarget& target) {
        met = met || ray_hits_cylinder(eye, direction, range, body_cylinder(target.position)).hit;
    });
    return met;
}

void lg_hit_bodies(GameState& state, std::uint64_t shooter_slot, const Vec3& eye, const Vec3& direction,
                   bool player_hit, float hit_distance, float range, const Console& console,
                   std::optional<float> wall) {
    std::erase_if(state.bodies, [&](const Body& body) { return too_old(body.death_time, state.clock); });

    // The beam's limit and the fight lock are found at the first target: with
    // none, the wall is never traced.
    std::optional<float> limit;
    bool fight_lock = false;
    std::vector<std::size_t> hit_records;
    // Marking a corpse gone while visiting changes only the corpse already
    // visited.
    visit_breakable(state, [&](const BodyTarget& target) {
        if (!limit) {
            limit = wall ? *wall : wall_limit(state.world, eye, direction, range);
            if (player_hit && (hit_distance < *limit || std::isnan(*limit))) limit = hit_distance;
            fight_lock = current_game_rules(state, console).fight_lock;
        }
        if (!ray_hits_cylinder(eye, direction, *limit, body_cylinder(target.position)).hit) return;
        if (fight_lock && !fight_lock_allows_hit(state, shooter_slot, target.slot)) return;
        if (target.record) {
            hit_records.push_back(*target.record);
        } else {
            player(state, target.slot)->body_gone = true;
        }
        state.gone_bodies.push_back({.slot = target.slot, .position = target.position});
    });
    // Record indexes were collected in increasing order.
    for (const std::size_t index : std::views::reverse(hit_records)) {
        state.bodies.erase(state.bodies.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

}  // namespace varlo
