/*
 * Carries out a client's practice and cheat commands on its own player. A slot without a player is
 * tolerated throughout, and savepos and loadpos also demand a practice mode. loadpos ends in
 * handle_respawn when there is no checkpoint to load, so both share one way back into play.
 */
#include "server/host/practice_commands.hpp"

#include <optional>

#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "server/sim/spawns.hpp"

namespace varlo {
namespace {

}  // namespace

void handle_god(Host& host, GameState& game, std::uint64_t client, Instant now, std::vector<std::string>& log) {
    Player* sender = player(game, client);
    if (!sender) return;
    sender->godmode = !sender->godmode;
    // The flag has already been flipped, so the reply names the new state.
    send_host_message(host, client, sender->godmode ? godmode_on_print : godmode_off_print, now, log);
}

void handle_noclip(GameState& game, std::uint64_t client) {
    // Toggles without a reply, which is why it needs neither host nor log.
    if (Player* sender = player(game, client)) sender->move.noclip = !sender->move.noclip;
}

void handle_respawn(Host& host, GameState& game, const Console& console, std::uint64_t client, Instant now,
                    std::vector<std::string>& log) {
    // An empty result means no respawn took place, and the client hears nothing.
    if (std::optional<Spawn> spawn = respawn_at_random(game, client, console)) {
        send_host_message(host, client, spawn_message(spawn->yaw), now, log);
    }
}

void handle_savepos(Host& host, GameState& game, std::uint64_t client, Instant now, std::vector<std::string>& log) {
    if (!game.preset.practice) {
        send_host_message(host, client, practice_only_print, now, log);
        return;
    }
    Player* sender = player(game, client);
    // A dead player's state is not saved, and the command is dropped without a reply.
    if (!sender || !sender->alive()) return;
    // Replaces an earlier checkpoint. The view angles come from the last command and are stored
    // beside the movement state, so that loadpos can send them back.
    sender->checkpoint = Checkpoint{.state = sender->move, .yaw = sender->last_cmd.yaw, .pitch = sender->last_cmd.pitch};
    send_host_message(host, client, checkpoint_saved_print, now, log);
}

void handle_loadpos(Host& host, GameState& game, const Console& console, std::uint64_t client, Instant now,
                    std::vector<std::string>& log) {
    if (!game.preset.practice) {
        send_host_message(host, client, practice_only_print, now, log);
        return;
    }
    if (std::optional<CheckpointView> view = load_checkpoint(game, client)) {
        send_host_message(host, client, view_message(view->yaw, view->pitch), now, log);
        return;
    }
    // Nothing saved, or dead: the same as respawn.
    handle_respawn(host, game, console, client, now, log);
}

}  // namespace varlo
