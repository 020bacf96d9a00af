/*
 * Prepares and runs the practice bots for one frame. With a source, each bot gets the owner's
 * command and number before its update; offline, each bot's steering gives a command that runs in
 * the local game at once.
 */
#include "varlo/online/practice_bots_step.hpp"

#include "game/move_params.hpp"
#include "server/sim/player_commands.hpp"
#include "varlo/bots/bot_steer.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

std::optional<std::uint8_t> owner_number(const ClientApp& app) {
    std::optional<std::uint64_t> number;
    if (const auto* playback = std::get_if<Playback>(&app.server_view.source)) {
        number = playback->recording_client;
    } else if (const NetClient* client = online_client(app.server_view); client != nullptr && client->is_connected()) {
        number = client->client_number();
    }
    // A number above 255 counts as unknown; narrowed to a byte, 256 would pass for client 0.
    if (!number || *number > 0xff) return std::nullopt;
    return static_cast<std::uint8_t>(*number);
}

void online_bots_step(ClientApp& app, const UserCmd& frame_command) {
    ServerView& view = app.server_view;
    if (!has_source(view) || view.bots.empty()) return;
    // The server's own move values come first, and the local cvars stand in until it has sent
    // some.
    const MoveParams params = view.server_move_params.value_or(move_params_from_cvars(app.game_cvars.move, app.console));
    const std::optional<std::uint8_t> owner = owner_number(app);
    UserCmd owners_command = frame_command;
    owners_command.duration_us = 0;
    for (PracticeBot& bot : view.bots) {
        bot.human_command = owners_command;
        bot.human_known = owner.has_value();
        // 0 can also be a real client number, so human_known has to be checked before this value
        // means anything.
        bot.human_number = owner.value_or(0);
        update_bot(bot, app.frame_start, params, app.game_files);
    }
}

void steer_offline_bots(ClientApp& app, std::uint32_t duration_us) {
    GameState& game = *app.game;
    const Player* local = player(game, 0);
    if (local == nullptr) return;
    // Copied once before the loop, so all bots steer at the same point even though their commands
    // change the game in between.
    const Vec3 target = local->move.origin;
    for (OfflineBot& bot : app.offline_bots) {
        const Player* steered = player(game, bot.slot);
        if (steered == nullptr) continue;
        const UserCmd command = bot_steer(bot.steering, steered->move.origin, target, duration_us);
        run_player_command(game, bot.slot, command, app.console);
    }
}

}  // namespace varlo
