#include "server/host/joining.hpp"

#include <fmt/format.h>

#include "server/sim/game_tick.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "common/log_text.hpp"

namespace varlo {
namespace {

void send(Host& host, std::size_t client, std::string_view message, Instant now, std::vector<std::string>& log) {
    if (std::optional<std::string> line = send_host_message(host, client, message, now)) log.push_back(*line);
}

}  // namespace

void join_game(Host& host, GameState& game, std::size_t client, const Console& console, Instant now,
               std::vector<std::string>& log) {
    SpectatorState& spectator = host.spectators[client];
    // Commands already applied to the camera must not move the player again.
    std::uint32_t carried_command = spectator.mode == not_spectating ? 0 : spectator.last_command;
    spectator.mode = not_spectating;
    Spawn spawn = add_player(game, client, console);
    Player& joined = *player(game, client);
    joined.steam_id = host.sign_ins[client];
    joined.last_cmd_number = carried_command;
    if (host.sign_ins[client]) host.joined_steam_ids.push_back(*host.sign_ins[client]);
    send(host, client, spectator_message(false), now, log);
    send(host, client, spawn_message(spawn.yaw), now, log);
    host.last_periodic.reset();
}

void handle_join(Host& host, GameState& game, std::size_t client, const Console& console, Instant now,
                 std::vector<std::string>& log) {
    if (host.spectators[client].mode == not_spectating) {
        send(host, client, print_message("you're already playing"), now, log);
        return;
    }
    if (occupied_player_slots(game).size() >= host.max_players) {
        send(host, client, print_message("every player place is taken: keep watching until one frees up"), now, log);
        return;
    }
    join_game(host, game, client, console, now, log);
    std::string name = host.names[client] ? log_safe_text(*host.names[client]) : std::string();
    log.push_back(fmt::format("{} joined the game", name));
}

}  // namespace varlo
