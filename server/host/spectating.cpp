/*
 * Moves clients from playing to spectating and switches spectators between a free camera and a
 * followed player. The state is the SpectatorState in the client's slot: its mode says whether the
 * camera or the target counts. The handle_ functions check a client's request, change that state
 * and send the client a message about the result. When a followed player is gone,
 * retarget_followers moves the followers on, using the same slot search as a "next" request.
 */
#include "server/host/spectating.hpp"

#include <algorithm>
#include <ranges>

#include <fmt/format.h>

#include "game/eye.hpp"
#include "common/decimal.hpp"
#include "server/sim/game_tick.hpp"
#include "server/host/client_log.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "common/log_text.hpp"
#include "server/sim/spawns.hpp"

namespace varlo {
namespace {

// How far a camera's eye lies above its origin. Adding it in start_spectating and subtracting it
// in camera_at_eye have to match.
constexpr float camera_eye_height = 26.0f;
// Put into the ms_since fields so that a fresh camera doesn't look as if it had just jumped or
// stepped.
constexpr float camera_idle_ms = 60000.0f;

std::string logged_name(const Host& host, std::size_t client) {
    if (client >= host.clients.size() || !host.clients[client].name) return {};
    return log_safe_text(*host.clients[client].name);
}

}  // namespace

// An eye at z 90 gives a camera origin at z 64.
MoveState camera_at_eye(Vec3 eye, std::uint8_t teleport_count) {
    return camera_at_origin(Vec3{eye.x, eye.y, eye.z - camera_eye_height}, teleport_count);
}

// Builds the state from nothing, so no speed, crouch or weapon carries over from earlier play;
// noclip is set and on_ground cleared for free flight.
MoveState camera_at_origin(Vec3 origin, std::uint8_t teleport_count) {
    MoveState camera;
    camera.origin = origin;
    camera.velocity = Vec3{};
    camera.ground_normal = Vec3{};
    camera.step_time_us = 0;
    camera.ms_since_jump = camera_idle_ms;
    camera.slide_left_ms = 0;
    camera.ms_since_step = camera_idle_ms;
    camera.ms_since_jump_press = camera_idle_ms;
    camera.weapon_timer = 0;
    camera.teleport_count = teleport_count;
    camera.on_ground = false;
    camera.crouched = false;
    camera.jump_held = false;
    camera.noclip = true;
    camera.air_jump_used = false;
    camera.scroll_press = false;
    camera.locked = false;
    camera.weapon = 0;
    camera.dropping = false;
    return camera;
}

// The old mode is read before it is overwritten, since only a follower's camera has to move to the
// watched player's eye. If that player is gone, or the client was already flying, the camera stays
// where it was. The teleport count goes up with the jump and wraps from 255 to 0.
void start_free_flight(SpectatorState& spectator, const GameState& game) {
    bool was_following = spectator.mode == SpectatorMode::following;
    spectator.mode = SpectatorMode::free_flight;
    if (!was_following) return;
    if (const Player* watched = player(game, spectator.target)) {
        spectator.camera = camera_at_eye(eye_position(watched->move),
                                         static_cast<std::uint8_t>(spectator.camera.teleport_count + 1));
    }
}

// The binary searches need the slots in increasing order, but current itself may be vacant. With
// players in 1, 4 and 6, forward from 4 gives 6 and from 6 wraps to 1; backward from 5 gives 4 and
// from 1 wraps to 6. A lone player is returned even when already followed. Outside following mode,
// current is ignored and the search starts at an end.
std::optional<std::uint64_t> pick_follow_target(const GameState& game, SpectatorMode mode, std::uint64_t current,
                                                bool forward) {
    std::vector<std::uint64_t> slots = occupied_player_slots(game);
    if (slots.empty()) return std::nullopt;
    if (mode != SpectatorMode::following) return forward ? slots.front() : slots.back();
    if (forward) {
        auto after = std::ranges::upper_bound(slots, current);
        return after == slots.end() ? slots.front() : *after;
    }
    auto at_or_after = std::ranges::lower_bound(slots, current);
    return at_or_after == slots.begin() ? slots.back() : *std::prev(at_or_after);
}

// Does nothing for a client that isn't spectating, so a playing client can't be put into a
// spectator mode here. The camera is left alone.
void send_follow(Host& host, std::size_t client, SpectatorMode mode, std::uint64_t target, Instant now,
                 std::vector<std::string>& log) {
    if (client >= host.clients.size()) return;
    SpectatorState& spectator = host.clients[client].spectator;
    if (spectator.mode == SpectatorMode::none) return;
    spectator.mode = mode;
    spectator.target = target;
    send_host_message(host, client,
         follow_message(mode == SpectatorMode::following ? std::optional<std::uint64_t>(target) : std::nullopt), now,
         log);
}

void retarget_followers(Host& host, const GameState& game, Instant now, std::vector<std::string>& log) {
    for (std::size_t slot = 0; slot < host.slot_count(); ++slot) {
        SpectatorState& spectator = host.clients[slot].spectator;
        if (spectator.mode != SpectatorMode::following || player(game, spectator.target)) continue;
        // Searching on from the vacated slot keeps the order: with players in 2 and 5, a follower
        // of 3 goes to 5. With no players left it falls back to free flight and target 0.
        std::optional<std::uint64_t> next = pick_follow_target(game, SpectatorMode::following, spectator.target, true);
        spectator.mode = SpectatorMode::free_flight;
        send_follow(host, slot, next ? SpectatorMode::following : SpectatorMode::free_flight, next.value_or(0), now, log);
    }
}

// The client's last command number is carried over because snapshots acknowledge
// spectator.last_command once the player is gone; starting at 0 would make the acknowledgement
// fall back. A client without a player starts at a spawn point, where the added eye height cancels
// out in camera_at_eye.
void start_spectating(Host& host, GameState& game, std::size_t client, Instant now, std::vector<std::string>& log) {
    Vec3 eye;
    std::uint8_t teleport_count = 1;
    std::uint32_t carried_command = 0;
    if (const Player* playing = player(game, client)) {
        eye = eye_position(playing->move);
        teleport_count = static_cast<std::uint8_t>(playing->move.teleport_count + 1);
        carried_command = playing->last_cmd_number;
    } else {
        eye = pick_spawn_point(game, client).origin + Vec3{0, 0, camera_eye_height};
    }
    // Comes after the eye, teleport count and command number are read, since they are taken from
    // the player removed here.
    remove_player(game, client);  // its fight ends as left
    SpectatorState& spectator = host.clients[client].spectator;
    spectator.mode = SpectatorMode::free_flight;
    spectator.camera = camera_at_eye(eye, teleport_count);
    spectator.last_command = carried_command;
    spectator.since = game.clock;
    spectator.command_time_us = 0;
    spectator.command_credit_us = 0;
    send_host_message(host, client, spectator_message(true), now, log);
    send_host_message(host, client, follow_message(std::nullopt), now, log);
    host.last_periodic.reset();
}

std::string tab_safe_name(std::span<const ClientSlot> clients, std::size_t client) {
    if (client >= clients.size() || !clients[client].name) return {};
    std::string name = *clients[client].name;
    std::ranges::replace(name, '\t', ' ');
    return name;
}

// slot_ moves past a slot before it is tested, so the next call resumes behind the name just
// returned. The end is capped by the slot count on each call, and spectators without a name are
// skipped.
std::optional<std::string> NextSpectatorName::next() {
    std::size_t end = std::min(end_, host_.slot_count());
    while (slot_ < end) {
        std::size_t slot = slot_++;
        if (host_.clients[slot].spectator.mode != SpectatorMode::none && host_.clients[slot].name) return tab_safe_name(host_.clients, slot);
    }
    return std::nullopt;
}

// The mode is tested before the limit, so a spectator on a full server is told it already
// spectates. With max_spectators 4, a fifth is refused.
void handle_spectate(Host& host, GameState& game, std::size_t client, Instant now, std::vector<std::string>& log) {
    if (host.clients[client].spectator.mode != SpectatorMode::none) {
        send_host_message(host, client, print_message("you're already spectating (join to play)"), now, log);
        return;
    }
    if (spectating_count(host) >= host.max_spectators) {
        send_host_message(host, client, print_message("no spectator places free on this server"), now, log);
        return;
    }
    start_spectating(host, game, client, now, log);
    log_client_line(host, client, fmt::format("{} is spectating", logged_name(host, client)), now, log);
}

void handle_freefly(Host& host, const GameState& game, std::size_t client, Instant now,
                    std::vector<std::string>& log) {
    SpectatorState& spectator = host.clients[client].spectator;
    if (spectator.mode == SpectatorMode::none) return;
    // Has to see the old mode, so nothing may set free flight before it. The message goes out even
    // if the client was already flying.
    start_free_flight(spectator, game);
    send_host_message(host, client, follow_message(std::nullopt), now, log);
}

void handle_follow(Host& host, const GameState& game, std::size_t client, std::string_view target, Instant now,
                   std::vector<std::string>& log) {
    const SpectatorState& spectator = host.clients[client].spectator;
    std::optional<std::uint64_t> found;
    if (target == "next" || target == "prev") {
        found = pick_follow_target(game, spectator.mode, spectator.target, target == "next");
    } else if (std::optional<std::uint64_t> number = parse_unsigned<std::uint64_t>(target)) {
        // The range is checked before the lookup; a number past the last slot, an empty slot and
        // unreadable text all end in "no one to follow".
        if (*number < game.players.size() && player(game, *number)) found = number;
    }
    if (!found) {
        send_host_message(host, client, print_message("no one to follow"), now, log);
        return;
    }
    send_follow(host, client, SpectatorMode::following, *found, now, log);
}

}  // namespace varlo
