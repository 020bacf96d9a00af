#include "game/slide_move.hpp"

#include <array>
#include <cstddef>

#include "game/ground_probe.hpp"

namespace varlo {

namespace {

constexpr float overclip = 1.001f;
constexpr std::size_t max_clip_planes = 5;
constexpr int max_slide_traces = 4;
constexpr Vec3 zero_vector{};

TraceResult trace_box(const MoveState& state, const World& world, const Vec3& start, const Vec3& end) {
    return world.trace(start, end, player_mins, player_maxs(state.crouched));
}

}  // namespace

Vec3 clip_velocity(const Vec3& v, const Vec3& n) {
    float b = dot(v, n);
    if (b < 0) {
        b = b * overclip;
    } else {
        b = b / overclip;
    }
    return v - n * b;
}

float jump_speed(const MoveState& state, const MoveParams& params, float v) {
    float speed = v;
    if (params.chain_jump && params.jump_time_delta_min <= state.ms_since_jump &&
        state.ms_since_jump < params.jump_velocity_time_threshold) {
        speed = speed + (1.0f - state.ms_since_jump / params.jump_velocity_time_threshold) * params.chain_jump_velocity;
    }
    if (params.step_jump && state.ms_since_step < 50.0f && (!state.crouched || params.crouch_step_jump)) {
        speed = speed + params.step_jump_velocity;
    }
    return speed;
}

void pmove_ground_trace(MoveState& state, const World& world) {
    const TraceResult trace = ground_probe(world, state.origin, state.crouched);
    const bool was_on_ground = state.on_ground;
    state.on_ground = false;
    state.ground_normal = zero_vector;
    if (trace.start_solid || trace.fraction >= 1) return;
    // Moving away from the plane: airborne, with no ground normal.
    if (state.velocity.z > 0 && dot(state.velocity, trace.normal) > 10) return;
    state.ground_normal = trace.normal;
    state.on_ground = trace.normal.z >= walkable_normal_z;
    if (was_on_ground || !state.on_ground) return;
    // Landing: onto the plane, with the speed into it taken away (plain
    // projection, no overclip).
    state.origin = trace.end;
    const float into = dot(state.velocity, trace.normal);
    if (into < 0) state.velocity = state.velocity - trace.normal * into;
}

void pmove_jump_velocity(MoveState& state, const MoveParams& params, float base_speed) {
    state.velocity.z = jump_speed(state, params, base_speed);
    state.on_ground = false;
    state.ground_normal = zero_vector;
    state.ms_since_jump = 0;
    state.slide_left_ms = 0;
    state.ms_since_jump_press = ms_counter_cap;
}

void pmove_clip_slide(MoveState& state, const World& world, const MoveParams& params, float dt) {
    // Along the slope at the full speed, so walking up or down loses nothing.
    const float speed = length(state.velocity);
    state.velocity = normalize(clip_velocity(state.velocity, state.ground_normal)) * speed;
    // NaN compares unequal to zero, so it moves too.
    if (state.velocity.x != 0 || state.velocity.y != 0) {
        pmove_step_slide_move(state, world, params, dt, false);
    }
}

void pmove_step_slide_move(MoveState& state, const World& world, const MoveParams& params, float dt,
                           bool with_gravity) {
    const Vec3 start_origin = state.origin;
    const Vec3 start_velocity = state.velocity;

    if (!pmove_slide_move(state, world, params.gravity, dt, with_gravity)) return;

    // Rising without air steps needs steep ground or none below the start to
    // stay off the step; only then is that traced.
    if (!params.air_steps && state.velocity.z > 0) {
        const TraceResult below = trace_box(state, world, start_origin, start_origin - Vec3{0, 0, params.step_height});
        if (below.fraction >= 1 || below.normal.z < walkable_normal_z) return;
    }

    const TraceResult up = trace_box(state, world, start_origin, start_origin + Vec3{0, 0, params.step_height});
    if (up.start_solid) return;

    const float stepped = up.end.z - start_origin.z;
    state.origin = up.end;
    state.velocity = start_velocity;

    pmove_slide_move(state, world, params.gravity, dt, with_gravity);

    const TraceResult down = trace_box(state, world, state.origin, state.origin - Vec3{0, 0, stepped});
    if (!down.start_solid) state.origin = down.end;
    if (down.fraction < 1) state.velocity = clip_velocity(state.velocity, down.normal);

    // What the step-jump bonus measures: a step up while walking.
    if (!with_gravity && state.origin.z > start_origin.z + 0.5f) state.ms_since_step = 0;
}

bool pmove_slide_move(MoveState& state, const World& world, float gravity, float dt, bool with_gravity) {
    float time_left = dt;
    Vec3 end_velocity = state.velocity;
    if (with_gravity) {
        end_velocity.z = state.velocity.z - gravity * dt;
        state.velocity.z = (state.velocity.z + end_velocity.z) * 0.5f;
        if (state.ground_normal != zero_vector) state.velocity = clip_velocity(state.velocity, state.ground_normal);
    }

    std::array<Vec3, max_clip_planes> planes{};
    std::size_t plane_count = 0;
    if (state.ground_normal != zero_vector) planes[plane_count++] = state.ground_normal;
    planes[plane_count++] = normalize(state.velocity);

    int hits = 0;
    for (int pass = 0; pass < max_slide_traces; ++pass) {
        const Vec3 end = state.origin + state.velocity * time_left;
        const TraceResult trace = trace_box(state, world, state.origin, end);
        if (trace.start_solid) {
            state.velocity.z = 0;
            return true;
        }
        state.origin = trace.end;
        if (trace.fraction >= 1) break;
        if (plane_count == max_clip_planes) {
            state.velocity = zero_vector;
            return true;
        }
        ++hits;
        time_left = time_left - time_left * trace.fraction;

        // The same plane again: nudge the velocity off it.
        bool seen_before = false;
        for (std::size_t i = 0; i < plane_count; ++i) {
            if (dot(trace.normal, planes[i]) > 0.99f) {
                seen_before = true;
                break;
            }
        }
        if (seen_before) {
            state.velocity = state.velocity + trace.normal;
            continue;
        }
        planes[plane_count++] = trace.normal;

        std::size_t first = plane_count;
        for (std::size_t i = 0; i < plane_count; ++i) {
            if (dot(state.velocity, planes[i]) < 0.1f) {
                first = i;
                break;
            }
        }
        if (first == plane_count) continue;

        const Vec3& plane_i = planes[first];
        Vec3 clipped = clip_velocity(state.velocity, plane_i);
        Vec3 end_clipped = clip_velocity(end_velocity, plane_i);
        for (std::size_t j = 0; j < plane_count; ++j) {
            if (j == first || !(dot(clipped, planes[j]) < 0.1f)) continue;
            clipped = clip_velocity(clipped, planes[j]);
            end_clipped = clip_velocity(end_clipped, planes[j]);
            if (!(dot(clipped, plane_i) < 0)) continue;
            // Pushed back into the first plane: only the crease of the two is
            // left, and a third plane in the way stops the box.
            const Vec3 dir = normalize(cross(plane_i, planes[j]));
            clipped = dir * dot(dir, state.velocity);
            end_clipped = dir * dot(dir, end_velocity);
            for (std::size_t k = 0; k < plane_count; ++k) {
                if (k == first || k == j) continue;
                if (dot(clipped, planes[k]) < 0.1f) {
                    state.velocity = zero_vector;
                    return true;
                }
            }
        }
        state.velocity = clipped;
        end_velocity = end_clipped;
    }

    if (with_gravity) state.velocity = end_velocity;
    return hits > 0;
}

}  // namespace varlo
