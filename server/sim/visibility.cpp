/*
 * Decides whether one player can see another by point traces from the viewer's eye to rings of
 * points around the target. The overloads lead into one another: the first builds the rules, the
 * second looks up both players and turns away missing or dead ones, the last does the tracing and
 * checks no lives itself. Nothing is kept between calls.
 */
#include "server/sim/visibility.hpp"

#include "game/eye.hpp"
#include "game/move_records.hpp"
#include "world/float_math.hpp"

namespace varlo {
namespace {

constexpr int sight_levels = 4;
constexpr int rays_per_level = 5;
constexpr int blocked_rays_allowed = 2;
constexpr float sight_ring_radius = 13.5f;

}  // namespace

bool can_see_player(const GameState& state, std::uint64_t viewer_slot, std::uint64_t target_slot,
                    const Console& console) {
    return can_see_player(state, viewer_slot, target_slot, game_rules_from_cvars(state.cvars.rules, console));
}

bool can_see_player(const GameState& state, std::uint64_t viewer_slot, std::uint64_t target_slot,
                    const GameRules& rules) {
    const Player* viewer = player(state, viewer_slot);
    const Player* target = player(state, target_slot);
    if (viewer == nullptr || target == nullptr || !viewer->alive() || !target->alive()) return false;
    return can_see_player(state.world, viewer->move, target->move, rules);
}

bool can_see_player(const World& world, const MoveState& viewer, const MoveState& target, const GameRules& rules) {
    const Vec3 eye = eye_position(viewer);
    const Vec3& origin = target.origin;
    // Measured to the target's origin, before any trace is spent; exactly range_lg still passes.
    if (length(origin - eye) > rules.range_lg) return false;

    const float body_height = target.crouched ? 40.0f : 56.0f;
    int blocked = 0;
    int traced = 0;
    for (int level = 0; level < sight_levels; ++level) {
        // Takes the middle of each quarter of the body, from 24 below the origin: -17, -3, 11 and
        // 25 standing, -19, -9, 1 and 11 crouched.
        const float z = origin.z + (static_cast<float>(level) + 0.5f) * body_height * 0.25f - 24.0f;
        for (int k = 0; k < rays_per_level; ++k) {
            // Each level is turned 18 degrees further, so the rays of different heights do not
            // line up: level 1 starts at 18, 90, 162.
            const float degrees = static_cast<float>(18 * level + 72 * k);
            const float radians = degrees * degrees_to_radians;
            const Vec3 point{origin.x + sight_ring_radius * cos_f32(radians),
                             origin.y + sight_ring_radius * sin_f32(radians), z};
            if (world.blocked(eye, point, Vec3{}, Vec3{})) {
                if (++blocked > blocked_rays_allowed) return false;
            }
            // Once the rays left could all be blocked without passing the
            // limit, the answer is settled.
            if (++traced - blocked >= sight_levels * rays_per_level - blocked_rays_allowed) return true;
        }
    }
    return true;
}

}  // namespace varlo
