/*
 * Turns a spectator or newcomer into a player and tells that client about it. handle_join makes
 * the checks and then calls join_game, which makes none, so other callers must check for a free
 * place themselves.
 */
#include "server/host/joining.hpp"

#include <fmt/format.h>

#include "server/sim/game_tick.hpp"
#include "server/host/client_log.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "common/log_text.hpp"

namespace varlo {
namespace {

}  // namespace

void join_game(Host& host, GameState& game, std::size_t client, const Console& console, Instant now,
               std::vector<std::string>& log) {
    SpectatorState& spectator = host.clients[client].spectator;
    // Commands already applied to the camera must not move the player again.
    std::uint32_t carried_command = spectator.mode == SpectatorMode::none ? 0 : spectator.last_command;
    // Cleared after carried_command has been read, because that choice depends on the old mode: a
    // newcomer starts from 0, a spectator from its last applied command.
    spectator.mode = SpectatorMode::none;
    // Must come before the player lookup below, which is dereferenced without a test.
    Spawn spawn = add_player(game, client, console);
    Player& joined = *player(game, client);
    joined.steam_id = host.clients[client].sign_in;
    joined.last_cmd_number = carried_command;
    if (host.clients[client].sign_in) host.joined_steam_ids.push_back(*host.clients[client].sign_in);
    send_host_message(host, client, spectator_message(false), now, log);
    send_host_message(host, client, spawn_message(spawn.yaw), now, log);
    // Makes the next periodic broadcast due at once, so the others see the new player without
    // waiting out the second.
    host.last_periodic.reset();
}

void handle_join(Host& host, GameState& game, std::size_t client, const Console& console, Instant now,
                 std::vector<std::string>& log) {
    if (host.clients[client].spectator.mode == SpectatorMode::none) {
        send_host_message(host, client, print_message("you're already playing"), now, log);
        return;
    }
    // With max_players at 8, a join is accepted at 7 occupied slots and refused at 8.
    if (occupied_player_slots(game).size() >= host.max_players) {
        send_host_message(host, client, print_message("every player place is taken: keep watching until one frees up"), now, log);
        return;
    }
    join_game(host, game, client, console, now, log);
    std::string name = host.clients[client].name ? log_safe_text(*host.clients[client].name) : std::string();
    log_client_line(host, client, fmt::format("{} joined the game", name), now, log);
}

}  // namespace varlo
