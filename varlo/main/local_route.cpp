/*
 * Runs the frame's command in the local game when there is no server to send it to. The frame
 * step, cut to a valid duration, is shared by the bots and the player.
 */
#include "varlo/main/local_route.hpp"

#include <algorithm>
#include <array>

#include "server/sim/player_commands.hpp"
#include "varlo/main/client_app.hpp"
#include "varlo/main/practice_bots_step.hpp"

namespace varlo {

std::uint32_t frame_command_duration_us(std::chrono::nanoseconds step) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(step).count();
    // The clamp comes before the cast, because a negative step would otherwise wrap to a huge
    // unsigned duration.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(us, 0, max_command_duration_us));
}

void run_local_command(GameState& game, std::uint64_t slot, const UserCmd& command, const Console& console) {
    const Player* runner = player(game, slot);
    if (runner == nullptr) return;
    // The command is numbered one past the player's last, so 41 is followed by 42.
    const std::array<NumberedCmd, 1> newest{NumberedCmd{runner->last_cmd_number + 1, command}};
    run_player_commands(game, slot, newest, console);
}

bool takes_local_route(const ServerView& view) {
    if (!has_source(view)) return true;
    const NetClient* client = online_client(view);
    return client != nullptr && !client->is_connected() && !view.camera.active;
}

void local_route(ClientApp& app, UserCmd command) {
    if (player(*app.game, 0) != nullptr) steer_offline_bots(app, frame_command_duration_us(app.frame_step));
    // This replaces whatever duration the command arrived with.
    command.duration_us = frame_command_duration_us(app.frame_step);
    run_local_command(*app.game, 0, command, app.console);
}

}  // namespace varlo
