/*
 * Works out a fresh Situation from the source of the server view and the local game, so no flag
 * carries over from the last frame. The basic flags come first, because the combined ones are
 * computed from them. Once the result is stored, leftover offline bots are removed from the local
 * game.
 */
#include "varlo/online/frame_situation.hpp"

#include "server/sim/fights.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

// The fight result of a player who left.
constexpr std::uint8_t left_code = 1;

}  // namespace

void settle_situation(ClientApp& app) {
    Situation s;
    const ServerView& view = app.server_view;
    if (!has_source(view)) {
        s.local_game = app.local_game_running && app.game.has_value();
        s.offline_practice = s.local_game && app.game->preset.practice;
    } else {
        s.watching_demo = watching_demo_source(view);
        s.in_game = following_server(view);
        const NetClient* client = online_client(view);
        s.online_practice = client != nullptr && client->is_connected() && view.practice_server && !view.spectating;
    }
    // While a connection is still being set up, in_game is false, so off_server and passive are
    // true although a source exists.
    s.not_in_game = !s.in_game;
    s.off_server = s.watching_demo || s.not_in_game;
    s.spectator_view = s.in_game && (view.spectating || view.camera.active);
    s.passive = s.off_server || s.spectator_view;
    app.situation = s;
    if (s.offline_practice || app.offline_bots.empty()) return;
    for (const OfflineBot& bot : app.offline_bots) {
        if (!app.game) break;
        // The fight ends while the bot still holds its slot; the reset comes after.
        end_fight(*app.game, bot.slot, left_code);
        if (player(*app.game, bot.slot) != nullptr) app.game->players[bot.slot].reset();
    }
    app.offline_bots.clear();
}

}  // namespace varlo
