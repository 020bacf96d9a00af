/*
 * Applies the unreliable packets of a client: input messages and voice. An input message first
 * updates the snapshot acknowledgement, then its commands go either to the spectator camera or to
 * the player, never both. Camera commands are paid for from a time budget measured against the
 * game clock since a stored start, and credit_command_time gives time back to cameras and players
 * after a stall. Voice takes a separate path, copied to other clients whose players stand close
 * enough to the speaker.
 */
#include "server/host/client_input.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/move_params.hpp"
#include "game/pmove.hpp"
#include "game/wire.hpp"
#include "net/server_sending.hpp"
#include "server/sim/player_commands.hpp"
#include "server/sim/cvar_records.hpp"

namespace varlo {

// The unsigned difference wraps, so the order survives overflow: from 0xffffffff to 1 it is 2,
// which counts as newer. An equal number gives 0 and also passes; one step back gives 0xffffffff
// and fails.
bool snapshot_ack_newer(std::uint32_t current, std::uint32_t next) {
    return static_cast<std::uint32_t>(next - current) <= 0x7fff'fffeu;
}

namespace {

void record_ack(SnapshotAck& ack, std::uint32_t number) {
    // The first acknowledgement is taken whatever its number, as there is nothing to compare it
    // with; after that a late packet cannot move the number back.
    if (ack.has_ack == 0 || snapshot_ack_newer(ack.acked, number)) ack.acked = number;
    ack.has_ack = 1;
}

UserCmd camera_command(UserCmd command) {
    command.duration_us = std::min(command.duration_us, max_camera_command_us);
    // This must come before the clamp, which would let a NaN pitch through unchanged. One bad
    // angle resets both.
    if (!std::isfinite(command.yaw) || !std::isfinite(command.pitch)) {
        command.yaw = 0;
        command.pitch = 0;
    }
    command.pitch = std::clamp(command.pitch, -90.0f, 90.0f);
    return command;
}

// Whether the command still fits in the camera's time, as a player's
// commands fit theirs. A game clock that went back (a new map) starts the
// camera's count again.
bool fits_camera_budget(SpectatorState& spectator, const GameTime& clock, std::uint32_t duration_us) {
    std::optional<GameTime> since = game_time_between(spectator.since, clock);
    if (!since) {
        spectator.since = clock;
        spectator.command_time_us = 0;
        spectator.command_credit_us = 0;
        since = GameTime{};
    }
    // With 1,000,000 us elapsed, no credit and 990,000 us used, a 200,000 us command fits only if
    // the allowance is at least 190,000 us.
    return spectator.command_time_us + duration_us <=
           game_time_us(*since) + command_time_allowance_us + spectator.command_credit_us;
}

void move_camera(SpectatorState& spectator, GameState& game, const Console& console,
                 std::span<const NumberedCmd> commands) {
    const MoveParams params = current_move_params(game, console);
    for (const NumberedCmd& numbered : new_commands(spectator.last_command, commands)) {
        const UserCmd command = camera_command(numbered.cmd);
        // Recorded before the budget check, so a command dropped for lack of time counts as seen
        // and is not run when a later packet repeats it.
        spectator.last_command = numbered.number;
        if (!fits_camera_budget(spectator, game.clock, command.duration_us)) continue;
        run_player_steps(spectator.camera, command, game.world, params);
        spectator.command_time_us += command.duration_us;
    }
}

float distance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void handle_client_input(Host& host, GameState& game, const Console& console, std::size_t slot,
                         std::span<const std::uint8_t> payload) {
    std::optional<InputMessage> message = read_input_message(payload);
    if (!message) return;
    if (message->ack) record_ack(host.clients[slot].snapshots, *message->ack);
    SpectatorState& spectator = host.clients[slot].spectator;
    if (spectator.mode != SpectatorMode::none) {
        move_camera(spectator, game, console, message->commands);
        return;
    }
    Player* runner = player(game, slot);
    if (runner == nullptr) return;
    // Set before the commands run, so that they find this message's time in the player; 0 on the
    // wire means none was given.
    runner->view_time = message->antilag_time == 0 ? std::nullopt : std::optional(message->antilag_time);
    run_player_commands(game, slot, message->commands, console);
}

void credit_command_time(Host& host, GameState& game, std::chrono::nanoseconds dropped) {
    if (dropped.count() <= 0) return;
    const auto credit = static_cast<std::uint64_t>(dropped.count() / 1000);
    // What the time used cannot take back (a player or camera younger than
    // the stall) widens the budget instead.
    const auto give_back = [credit](std::uint64_t& used, std::uint64_t& widened) {
        // With a credit of 500,000 us, a used time of 800,000 falls to 300,000 and the budget is
        // not widened; a used time of 300,000 falls to 0 and the budget widens by 200,000. Either
        // way the room left grows by the full credit, and the unsigned count cannot go below zero.
        const std::uint64_t taken = std::min(used, credit);
        used -= taken;
        widened += credit - taken;
    };
    for (std::optional<Player>& held : game.players) {
        if (held) give_back(held->command_time_us, held->command_credit_us);
    }
    for (ClientSlot& client : host.clients) {
        give_back(client.spectator.command_time_us, client.spectator.command_credit_us);
    }
}

void handle_client_voice(Host& host, const GameState& game, const Console& console, std::size_t slot,
                         std::span<const std::uint8_t> payload, Instant now) {
    if (console[host.cvars.voice].number == 0) return;
    if (payload.size() < min_voice_payload || payload.size() > max_voice_payload) return;
    // One token pays for the packet, however many clients hear it. A packet of the wrong size has
    // already been dropped and costs nothing.
    if (!take_token(host.clients[slot].voice, now)) return;
    const Player* speaker = player(game, slot);
    if (speaker == nullptr) return;
    const float range = std::max(console[host.cvars.voice_range].number, 0.0f);
    std::vector<std::uint8_t> relay;
    relay.reserve(payload.size() + 1);
    relay.push_back(static_cast<std::uint8_t>(slot));
    relay.insert(relay.end(), payload.begin(), payload.end());
    for (std::size_t other = 0; other < host.slot_count(); ++other) {
        if (other == slot || !host.clients[other].name || !host.net.is_occupied(other)) continue;
        const Player* listener = player(game, other);
        if (listener == nullptr) continue;
        // Written as a negated comparison so that a NaN distance or range counts as out of range.
        // A distance equal to the range is still heard.
        if (!(distance(listener->move.origin, speaker->move.origin) <= range)) continue;
        send_unreliable(host.net, other, PacketFlags::Voice, relay, now);
    }
}

}  // namespace varlo
