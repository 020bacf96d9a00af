/*
 * Keeps the animation state of living players and of dead bodies across frames and turns both into
 * pose requests. On death, a player's blend and angles pass from scene.players into a new body,
 * which follows the dead player's position until that player is seen alive again. scene.gone holds
 * clients whose followed body was removed early, so that the next frame does not make another. Run
 * animate_players before animate_bodies, or a new body misses the frame of its death.
 */
#include "varlo/players/player_scene.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>

#include "common/hex_colour.hpp"

namespace varlo {

namespace {

constexpr float degrees = 3.14159265358979f / 180.0f;
constexpr std::array<std::uint8_t, 3> death_animations{0, 2, 4};
constexpr auto knife_phase_time = std::chrono::milliseconds(400);

// A NaN counts as on, negative zero as off.
bool non_zero(float value) { return !(value == 0.0f); }

std::array<float, 3> colour_or_white(std::string_view text) {
    return parse_hex_colour(text).value_or(std::array<float, 3>{1, 1, 1});
}

float seconds_since(Instant now, Instant then) {
    return static_cast<float>(std::chrono::duration<double>(time_since(now, then)).count());
}

// Mixes the time passed since the frame's instant with the client number and the bits of x, so
// deaths in one frame can differ. The remainder keeps the index in 0 to 2: a sum of 103 leaves 1,
// which picks animation 2.
std::uint8_t pick_death_animation(Instant now, const std::function<Instant()>& read_clock, std::uint8_t client,
                                  float x) {
    const auto elapsed = static_cast<std::uint64_t>(time_since(read_clock(), now).count());
    const std::uint64_t pick = elapsed + client + std::bit_cast<std::uint32_t>(x);
    return death_animations[pick % death_animations.size()];
}

void add_body(PlayerScene& scene, const PlayerFrameInput& input, Instant now,
              const std::function<Instant()>& read_clock) {
    DeathBody body;
    body.death_time = now;
    body.death_animation = pick_death_animation(now, read_clock, input.client, input.position.x);
    const auto state = scene.players.find(input.client);
    // Copied, because the entry is erased next. A player who died without having been animated
    // gets a fresh state facing the view. Erasing makes a later life start from a new state.
    const PlayerAnim anim = state != scene.players.end() ? state->second : new_player_anim(input, now);
    if (state != scene.players.end()) scene.players.erase(state);
    body.legs_lerp = anim.legs_lerp;
    body.torso_lerp = anim.torso_lerp;
    body.legs_yaw = anim.legs_yaw;
    body.torso_yaw = anim.torso_yaw;
    body.torso_pitch = anim.torso_pitch;
    body.head_yaw = input.yaw;
    body.position = input.position;
    body.following = true;
    body.client = input.client;
    scene.bodies.push_back(body);
}

// Called in every frame in which the player is listed dead, so it must not add a body each time: a
// removed body stays away, a following one just moves, and otherwise a new one is made.
void handle_dead_player(PlayerScene& scene, const PlayerFrameInput& input, Instant now,
                        const std::function<Instant()>& read_clock) {
    if (std::ranges::find(scene.gone, input.client) != scene.gone.end()) return;
    const auto body = std::ranges::find_if(
        scene.bodies, [&](const DeathBody& b) { return b.following && b.client == input.client; });
    if (body != scene.bodies.end()) {
        body->position = input.position;
        return;
    }
    add_body(scene, input, now, read_clock);
}

// Rises by 25 per second and then holds: 0.1 s after a swing gives 2.5, and 0.4 s gives 10, the
// value kept from then on, so there is no jump at the limit. Without a swing seen it is 0.
float knife_phase(const PlayerAnim& state, Instant now) {
    if (!state.swing_seen) return 0;
    const std::chrono::nanoseconds since = time_since(now, *state.swing_seen);
    if (since > knife_phase_time) return 10;
    return 25.0f * static_cast<float>(std::chrono::duration<double>(since).count());
}

// Expects player_swing_angles to have run for this frame, since it reads the angles and animation
// numbers chosen there. It also advances both blends, so call it once per player and frame.
PoseRequest live_request(PlayerAnim& state, const PlayerFrameInput& input, const PlayerModel& model,
                         const FrameModelValues& values, Instant now) {
    PoseRequest request;
    // The legs pass a constant 0 where the torso passes its restart counter, so a counter change
    // restarts the torso alone.
    request.legs = advance_animation(state.legs_lerp, model.animations, state.legs_animation, 0, now);
    request.torso =
        advance_animation(state.torso_lerp, model.animations, state.torso_animation, state.restart_counter, now);
    request.position = input.position;
    request.legs_yaw = state.legs_yaw;
    request.torso_yaw = state.torso_yaw;
    request.torso_pitch = state.torso_pitch;
    request.head_yaw = input.yaw;
    request.head_pitch = input.pitch;
    const float c = std::cos(state.legs_yaw * degrees), s = std::sin(state.legs_yaw * degrees);
    const float vx = input.velocity.x, vy = input.velocity.y;
    // Turns the world velocity into the legs' frame, sideways here and forward below. With the
    // legs at 90 degrees, velocity (0, 320) and a lean factor of 1, the side lean is 0 and the
    // forward lean is 320 x 0.05 = 16.
    request.side_lean = (c * vy - s * vx) * (-0.05f * values.lean_factor);
    request.forward_lean = (c * vx + s * vy) * (0.05f * values.lean_factor);
    request.client = input.client;
    request.weapon = input.weapon;
    if (input.weapon == weapon_knife) {
        request.knife_present = true;
        request.swing_phase = knife_phase(state, now);
    } else {
        request.muzzle_flash = values.muzzle_flash && input.firing;
    }
    request.kind = PoseKind::live;
    return request;
}

}  // namespace

FrameModelValues frame_model_values(float swing_speed, float reload_ms, float player_lean, float enemy_bright,
                                    float muzzle_flash, std::string_view lower_colour, std::string_view upper_colour,
                                    std::string_view head_colour) {
    FrameModelValues values;
    // This and the next two limits are written so that a NaN fails the comparison and takes the
    // lower bound. A reload of 2 ms becomes 4 ms, or 0.004 s, and a lean of 2 becomes 1.
    values.swing_speed = swing_speed >= 0.001f ? swing_speed : 0.001f;
    values.torso_attack_interval = (reload_ms >= 4.0f ? reload_ms : 4.0f) / 1000.0f;
    values.lean_factor = player_lean >= 0.0f ? std::min(player_lean, 1.0f) : 0.0f;
    values.enemy_bright = non_zero(enemy_bright);
    values.muzzle_flash = non_zero(muzzle_flash);
    values.part_colours = {colour_or_white(lower_colour), colour_or_white(upper_colour), colour_or_white(head_colour)};
    return values;
}

// A client that leaves the list and returns starts with a fresh state instead of swinging on from
// old angles. Bodies are not touched, so they outlast their player's absence.
void forget_unseen_players(PlayerScene& scene, std::span<const PlayerFrameInput> players) {
    std::erase_if(scene.players, [&](const auto& entry) {
        return std::ranges::none_of(players, [&](const PlayerFrameInput& p) { return p.client == entry.first; });
    });
}

void animate_players(PlayerScene& scene, std::span<const PlayerFrameInput> players, const PlayerModelList& models,
                     const ModelSlots& slots, std::uint8_t own_client, const FrameModelValues& values, Instant now,
                     const std::function<Instant()>& read_clock, std::vector<PoseRequest>& requests) {
    // Without models, deaths are not recorded either, so no bodies build up unseen.
    if (models.empty()) return;
    for (const PlayerFrameInput& input : players) {
        if (input.dead) {
            handle_dead_player(scene, input, now, read_clock);
            continue;
        }
        // Being seen alive ends the previous death: the client may get a body again, and its old
        // bodies stay where they lie. This comes before the model lookup so that it also holds for
        // players who are not drawn.
        std::erase(scene.gone, input.client);
        for (DeathBody& body : scene.bodies) {
            if (body.client == input.client) body.following = false;
        }
        const std::optional<std::size_t> model = model_for_player(slots, models.size(), input.client, own_client);
        if (!model) continue;
        auto state = scene.players.find(input.client);
        if (state == scene.players.end()) state = scene.players.emplace(input.client, new_player_anim(input, now)).first;
        PlayerAnim& anim = state->second;
        player_swing_angles(anim, input, now, values.torso_attack_interval, values.swing_speed);
        requests.push_back(live_request(anim, input, models[*model], values, now));
    }
}

void animate_bodies(PlayerScene& scene, const PlayerModelList& models, const ModelSlots& slots,
                    std::uint8_t own_client, Instant now, std::vector<PoseRequest>& requests) {
    const auto life = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(static_cast<double>(body_life_seconds)));
    // Expired bodies go before posing, so none is drawn at or past its full life.
    std::erase_if(scene.bodies, [&](const DeathBody& body) { return time_since(now, body.death_time) >= life; });
    for (DeathBody& body : scene.bodies) {
        const std::optional<std::size_t> model = model_for_player(slots, models.size(), body.client, own_client);
        if (!model) continue;
        const PlayerModel& drawn = models[*model];
        PoseRequest request;
        // The blends were taken over from the living player, so the death animation starts from
        // the last pose instead of snapping. Legs and torso play the same animation.
        request.legs = advance_animation(body.legs_lerp, drawn.animations, body.death_animation, 0, now);
        request.torso = advance_animation(body.torso_lerp, drawn.animations, body.death_animation, 0, now);
        // Zero until the sinking starts, then growing evenly with time. The sink lowers the
        // request alone; the stored position stays on the ground, where remove_gone_body measures
        // its distance.
        const float sink =
            std::max(0.0f, seconds_since(now, body.death_time) - body_sink_start_seconds) * body_sink_speed;
        request.position = {body.position.x, body.position.y, body.position.z - sink};
        request.legs_yaw = body.legs_yaw;
        request.torso_yaw = body.torso_yaw;
        request.torso_pitch = body.torso_pitch;
        request.head_yaw = body.head_yaw;
        request.client = body.client;
        request.kind = PoseKind::body;
        requests.push_back(request);
    }
}

// The sparks appear even when no body is found. The return value tells whether one was removed.
bool remove_gone_body(PlayerScene& scene, std::uint8_t client, Vec3 position, HitParticles& particles, Instant now) {
    add_body_gone_sparks(particles, position, now);
    auto nearest = scene.bodies.end();
    float best = std::numeric_limits<float>::max();
    for (auto body = scene.bodies.begin(); body != scene.bodies.end(); ++body) {
        if (body->client != client) continue;
        const Vec3 d = body->position - position;
        const float distance = std::sqrt(dot(d, d));
        // A client can have several bodies, so the nearest within reach is taken; at equal
        // distances the earlier one stays chosen.
        if (distance <= body_gone_reach && distance < best) {
            best = distance;
            nearest = body;
        }
    }
    if (nearest == scene.bodies.end()) return false;
    // A following body means the player was last seen dead, so the client is noted before the
    // erase invalidates the iterator. A body left from an earlier life needs no note.
    if (nearest->following) scene.gone.push_back(nearest->client);
    scene.bodies.erase(nearest);
    return true;
}

}  // namespace varlo
