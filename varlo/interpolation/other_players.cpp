/*
 * Settles once per frame which players are seen and drawn, and through whose eyes. The step
 * gathers the other players, interpolated from the ring when there is a source and read from the
 * local game when there is none, and may add a demo's recording player. It then copies a followed
 * player's record into the local view, and derives the drawn list last. The order matters: the
 * follow search runs over the gathered list, and whether the own body is drawn depends on whether
 * that search found a record.
 */
#include "varlo/interpolation/other_players.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include "server/sim/snapshot_contents.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

// Rebuilds a view state from what a record carries. The record tells the weapon's state but not
// the time left, so a timer of 1 only marks it as running; state 1 becomes dropping, and other
// states set neither.
MoveState followed_view(const EntityState& record) {
    MoveState view;
    view.origin = record.origin;
    view.velocity = record.velocity;
    view.ground_normal = {};
    view.ms_since_jump = 0;
    view.slide_left_ms = 0;
    view.ms_since_step = 0;
    view.ms_since_jump_press = 0;
    view.weapon_timer = record.weapon_state == 2 ? 1.0f : 0.0f;
    view.on_ground = record.on_ground;
    view.crouched = record.crouched;
    view.weapon = record.knife ? 1 : 0;
    view.dropping = record.weapon_state == 1;
    view.locked = record.dead;
    return view;
}

namespace {

constexpr std::int8_t sign_of(int value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

bool lightning_gun_ready(const MoveState& view) {
    return view.weapon == 0 && !view.dropping && view.weapon_timer <= 0;
}

Vec3 blend(const Vec3& a, const Vec3& b, float f) { return a * (1 - f) + b * f; }

// The ring's records at `now`, as far as a clock, a connection and the
// ring allow.
std::vector<EntityState> online_players(const ClientApp& app, Instant now) {
    const ServerView& view = app.server_view;
    const NetClient* client = online_client(view);
    // The ring may still hold entries after a connection is lost; this keeps them from being
    // shown.
    if (client != nullptr && !client->is_connected()) return {};
    if (!view.clock_offset_set || view.interpolation_ring.empty()) return {};
    // An instant before the clock's origin counts as the origin itself.
    const std::optional<double> server_now = server_time(view, std::max(now, view.clock_origin));
    if (!server_now) return {};
    // A strongly negative nudge could make the delay negative, for example 16 - 40 = -24 ms.
    // Holding it at 0 keeps the read time from passing the server clock.
    const double delay = std::max(app.interpolation_delay_ms / 1000.0, 0.0);
    return interpolated_players(view.interpolation_ring, *server_now - delay);
}

// The demo's recording player, when its texts named one.
std::optional<std::uint8_t> recorded_client(const ServerView& view) {
    const Playback* playback = std::get_if<Playback>(&view.source);
    // The bound keeps the cast below from wrapping: 256 would otherwise become client 0.
    if (playback == nullptr || !playback->recording_client || *playback->recording_client > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*playback->recording_client);
}

// The own client's numbers come from the view's values, another player's from the first item with
// his slot. In a server demo the own number is looked up among the items too.
std::optional<FollowedStats> look_up_followed_stats(const ServerView& view, std::uint8_t followed) {
    const std::optional<std::uint8_t> own = own_server_client(view);
    if (own && *own == followed && !view.server_demo) return FollowedStats{view.values.accuracy, view.values.health};
    for (const SnapshotItem& item : view.items) {
        if (item.slot == followed) return FollowedStats{item.accuracy, item.health};
    }
    return std::nullopt;
}

std::int32_t own_health(const ClientApp& app) {
    if (has_source(app.server_view)) return app.server_view.values.health;
    if (!app.game) return 0;
    const Player* local = player(*app.game, 0);
    return local != nullptr ? local->health : 0;
}

OwnInput own_input(const ClientApp& app) {
    const HeldActions& held = app.held;
    // Opposite keys held together cancel out: forward and back give 1 - 1 = 0.
    return {app.view_yaw, app.view_pitch, sign_of(int{held.forward} - int{held.back}),
            sign_of(int{held.moveright} - int{held.moveleft}), held.attack};
}

}  // namespace

EntityState blend_records(const EntityState& older, const EntityState& newer, float f) {
    // Fields that are not blended below, such as the flags and the weapon state, come whole from
    // the record nearer in time.
    EntityState out = f < 0.5f ? older : newer;
    out.origin = blend(older.origin, newer.origin, f);
    out.velocity = blend(older.velocity, newer.velocity, f);
    out.pitch = older.pitch + f * (newer.pitch - older.pitch);
    // Takes the shorter way round: from 350 to 10 the sum is 200, and less 180 that is a turn of
    // +20, not -340. At f = 0.5 the yaw is 360, so results are not wrapped into one turn.
    float d = std::fmod(newer.yaw - older.yaw + 540.0f, 360.0f);
    // fmod keeps the sign of its first operand: a difference of -600 leaves -60, which becomes 300
    // here and a turn of 120 below.
    if (d < 0) d += 360.0f;
    d -= 180.0f;
    out.yaw = older.yaw + f * d;
    return out;
}

std::vector<EntityState> interpolated_players(const std::deque<InterpolationEntry>& ring, double t) {
    if (ring.empty()) return {};
    const auto after = std::ranges::find_if(ring, [t](const InterpolationEntry& e) { return e.server_time >= t; });
    // Nothing is extrapolated: a time past the newest entry shows that entry unchanged, and one
    // before the oldest shows the oldest.
    if (after == ring.end()) return ring.back().entities;
    if (after == ring.begin()) return after->entities;
    const InterpolationEntry& a = *std::prev(after);
    const InterpolationEntry& b = *after;
    // The search leaves a before t and b at or after it, so f is above 0 and at most 1. Times
    // 1.000 and 1.008 with t = 1.006 give 0.75.
    const float f = static_cast<float>((t - a.server_time) / (b.server_time - a.server_time));
    std::vector<EntityState> out;
    out.reserve(b.entities.size());
    // The newer entry decides who exists. A player missing from it vanishes at once, while one who
    // is new or has moved too far appears at his new place instead of sliding there.
    for (const EntityState& r : b.entities) {
        const auto p = std::ranges::find_if(a.entities, [&](const EntityState& e) { return e.slot == r.slot; });
        if (p == a.entities.end() || length(r.origin - p->origin) > interpolation_teleport_distance) {
            out.push_back(r);
        } else {
            out.push_back(blend_records(*p, r, f));
        }
    }
    return out;
}

std::vector<EntityState> offline_players(const GameState& game) {
    std::vector<EntityState> out;
    // Slot 0 is the local player, whose body is added separately, so the others start at 1.
    for (std::size_t slot = 1; slot < game.players.size(); ++slot) {
        if (game.players[slot]) out.push_back(entity_state(static_cast<std::uint8_t>(slot), *game.players[slot]));
    }
    return out;
}

// Position and motion come from the view state, aim and keys from the recorded command. A held
// attack counts as firing only when the player is not locked and the lightning gun is ready.
EntityState demo_own_record(const MoveState& view, const UserCmd& recorded, std::uint8_t client, bool in_fight) {
    EntityState r;
    r.slot = client;
    r.origin = view.origin;
    r.velocity = view.velocity;
    r.yaw = recorded.yaw;
    r.pitch = recorded.pitch;
    r.move_forward = sign_of(recorded.forward);
    r.move_side = sign_of(recorded.side);
    r.weapon_state = weapon_state_of(view);
    r.crouched = view.crouched;
    r.on_ground = view.on_ground;
    r.firing = !view.locked && recorded.attack && lightning_gun_ready(view);
    r.in_fight = in_fight;
    r.dead = view.locked;
    r.knife = view.weapon == 1;
    return r;
}

// The angles come from the input rather than the view state, so the drawn body turns with the
// current view.
EntityState own_record(const MoveState& view, const OwnInput& input, std::uint8_t client) {
    EntityState r;
    r.slot = client;
    r.origin = view.origin;
    r.velocity = view.velocity;
    r.yaw = input.yaw;
    r.pitch = input.pitch;
    r.move_forward = input.forward;
    r.move_side = input.side;
    r.crouched = view.crouched;
    r.on_ground = view.on_ground;
    r.firing = input.attack && view.weapon == 0;
    r.dead = view.locked;
    r.knife = view.weapon == 1;
    return r;
}

std::optional<std::uint8_t> own_server_client(const ServerView& view) {
    if (watching_demo_source(view)) return recorded_client(view);
    const NetClient* client = online_client(view);
    if (client == nullptr) return std::nullopt;
    const NetConnected* connected = std::get_if<NetConnected>(&client->state());
    // The client number exists only in the connected state; before that there is no own number.
    if (connected == nullptr) return std::nullopt;
    return static_cast<std::uint8_t>(connected->client_number);
}

void other_players_step(ClientApp& app) {
    ViewedPlayers& out = app.viewed_players;
    ServerView& view = app.server_view;
    const Situation& situation = app.situation;
    // The follow results are set only in the branches below, so without this reset those of an
    // earlier frame would linger.
    out.following = false;
    out.followed_stats.reset();
    out.followed_stats_missing = false;
    out.third_person_view = false;
    view.followed_record.reset();

    const auto [width, height] = app.renderer->size();
    out.back_buffer_width = width;
    // A height of 0 would make the aspect a division by zero.
    out.back_buffer_height = std::max(height, 1u);
    out.aspect = static_cast<float>(out.back_buffer_width) / static_cast<float>(out.back_buffer_height);

    if (!has_source(view)) {
        out.other_players = app.game ? offline_players(*app.game) : std::vector<EntityState>{};
    } else {
        // A demo's snapshots arrived on the demo's own clock.
        const Playback* playback = std::get_if<Playback>(&view.source);
        out.other_players = online_players(app, playback != nullptr ? playback->virtual_instant : app.frame_start);
    }

    // The recorder joins the list before the follow search below, so the camera can follow him
    // like any other player.
    if (watching_demo_source(view) && view.camera.active && !view.spectating && !view.server_demo) {
        const std::optional<std::uint8_t> recorder = recorded_client(view);
        if (recorder && view.demo_command) {
            out.other_players.push_back(demo_own_record(app.local_view, *view.demo_command, *recorder,
                                                        view.values.opponent.has_value()));
        }
    }

    if (situation.spectator_view && view.camera.follows_player) {
        out.following = true;
        const std::uint8_t followed = view.camera.followed;
        const auto record = std::ranges::find_if(out.other_players,
                                                 [&](const EntityState& e) { return e.slot == followed; });
        // When the followed player has no record this frame, the local view and angles stay as
        // they were, though following remains true.
        if (record != out.other_players.end()) {
            view.followed_record = *record;
            app.local_view = followed_view(*record);
            app.view_yaw = record->yaw;
            app.view_pitch = record->pitch;
        }
        if (view.camera.active) {
            out.followed_stats = look_up_followed_stats(view, followed);
            // Tells a failed lookup apart from a frame in which no lookup was made.
            out.followed_stats_missing = !out.followed_stats.has_value();
        }
    }
    // The free-flying camera's state was put in place with the view state.

    const bool first_person_follow = out.following && !app.third_person;
    out.drawn_players.clear();
    out.drawn_players.reserve(out.other_players.size() + 1);
    for (const EntityState& e : out.other_players) {
        // In first person the view sits inside the followed player, so his body is left out here;
        // he stays in other_players.
        if (first_person_follow && e.slot == view.camera.followed) continue;
        out.drawn_players.push_back(e);
    }
    const bool own_drawn = !view.followed_record && app.console[app.cvars.cg_thirdperson].number != 0.0f &&
                           !situation.spectator_view;
    if (own_drawn) {
        // Slot 0 stands in outside a server game, and also while no own number is known.
        const std::uint8_t client = situation.in_game ? own_server_client(view).value_or(0) : 0;
        out.drawn_players.push_back(own_record(app.local_view, own_input(app), client));
    }
    out.third_person_view = (view.followed_record && app.third_person) || own_drawn;
    // When the followed player's numbers are missing, the own health is shown.
    out.shown_health = out.followed_stats ? out.followed_stats->health : own_health(app);
}

}  // namespace varlo
