/*
 * Carries out the console commands that add, remove and steer bots, choosing by the player's
 * situation. In offline practice a bot is a player put straight into the local game state; on a
 * server it is a further network client connected to the same address. The two sorts live in
 * separate lists, and kicking takes from the end of either one. Without a usable server the
 * commands change nothing and at most print why.
 */
#include "varlo/local_game/bot_commands.hpp"

#include <fmt/format.h>

#include "common/output.hpp"
#include "common/version_tag.hpp"
#include "net/udp_socket.hpp"
#include "server/sim/game_tick.hpp"
#include "varlo/bots/bot_connection.hpp"
#include "varlo/bots/practice_bot.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

constexpr std::string_view join_a_server_first = "bots join the server you're on: connect to one first";

void print(ClientApp& app, std::string_view line) { console_print_str(app.console, line); }

void add_offline_bot(ClientApp& app) {
    GameState& game = *app.game;
    const std::optional<std::uint64_t> slot = offline_bot_slot(game);
    if (!slot) {
        print(app, "no room for more bots");
        return;
    }
    if (app.offline_bots.empty()) {
        // Taken only while the list is empty, so a second bot doesn't move the baseline; after all
        // are kicked, the next one sets it anew. Slot 0 is the local player, and 0 is used if it
        // is missing.
        const Player* local = player(game, 0);
        app.practice_damage_baseline = local != nullptr ? local->damage_dealt : 0;
    }
    add_player(game, *slot, app.console);
    // The slot is kept with the bot so that kickbot can remove the same player from the game.
    app.offline_bots.push_back(OfflineBot{*slot, offline_bot_move(*slot)});
    print(app, "added a practice bot: it strafes, jumps and slides, and never shoots");
}

void add_online_bot(ClientApp& app) {
    ServerView& view = app.server_view;
    const NetClient* own = online_client(view);
    if (own == nullptr) return;
    const std::uint64_t present = view.bots.size();
    // Names count from one while the index given to the bot counts from zero: with two present,
    // the new one is "bot3" with index 2.
    const std::string name = fmt::format("bot{}", present + 1);
    Result<NetClient> client = add_bot_client(socket_address_text(own->server()), name, version_tag);
    if (!client) {
        print(app, fmt::format("couldn't add a bot: {}", client.error()));
        return;
    }
    PracticeBot bot = new_practice_bot(net_bot_connection(std::move(*client)), present, view.practice_server,
                                       view.bot_move_set, app.frame_start);
    // The message is made before the bot is moved into the list, since the moved-from object can't
    // be relied on afterwards.
    const std::string added = added_bot_message(bot);
    view.bots.push_back(std::move(bot));
    print(app, added);
}

void addbot(ClientApp& app, const GameCommand&) {
    if (app.situation.offline_practice) {
        add_offline_bot(app);
    } else if (!following_server(app.server_view)) {
        if (has_source(app.server_view)) print(app, join_a_server_first);
    } else if (watching_demo_source(app.server_view)) {
        print(app, "can't add bots to a demo");
    } else {
        add_online_bot(app);
    }
}

void kickbot(ClientApp& app, const GameCommand& command) {
    // Only an exact "all" as the first argument clears the list; anything else kicks one bot.
    const bool all = !command.args.empty() && command.args.front() == "all";
    if (app.situation.offline_practice) {
        // The count is fixed before the loop because the list shrinks in it; testing three bots
        // against the current size would stop with one left. With "all" and no bots the loop
        // doesn't run and nothing is printed.
        const std::size_t count = all ? app.offline_bots.size() : 1;
        for (std::size_t i = 0; i < count; ++i) {
            if (app.offline_bots.empty()) {
                print(app, "no bots to kick");
                return;
            }
            remove_player(*app.game, app.offline_bots.back().slot);
            app.offline_bots.pop_back();
        }
        return;
    }
    ServerView& view = app.server_view;
    if (!following_server(view)) {
        if (has_source(view)) print(app, join_a_server_first);
        return;
    }
    const std::size_t count = all ? view.bots.size() : 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (view.bots.empty()) {
            print(app, "no bots to kick");
            return;
        }
        // Moved out before the entry is popped, as the connection and the name are still needed
        // below.
        PracticeBot bot = std::move(view.bots.back());
        view.bots.pop_back();
        if (bot.connection) bot.connection->disconnect(app.frame_start);
        print(app, fmt::format("kicked {}", bot.name));
    }
}

std::string_view move_set_text(MirrorMode mode) {
    switch (mode) {
        case MirrorMode::mirror:
            return "mirroring you";
        case MirrorMode::anti_mirror:
            return "anti-mirroring you";
        case MirrorMode::none:
            break;
    }
    return "random + fighting";
}

void botmoveset(ClientApp& app, const GameCommand& command) {
    if (app.situation.offline_practice) {
        print(app, "practice bots have their own moves");
        return;
    }
    ServerView& view = app.server_view;
    if (!following_server(view)) {
        if (has_source(view)) print(app, join_a_server_first);
        return;
    }
    const std::string_view argument = command.args.empty() ? std::string_view() : command.args.front();
    // A returned text means the argument was not taken, and it is printed instead of the new mode.
    // A missing argument is passed on as an empty one.
    if (std::optional<std::string> usage = set_bot_move_set(argument, view.bot_move_set, view.bots)) {
        print(app, *usage);
        return;
    }
    // The mode stays in the view, and add_online_bot gives it to bots added later.
    print(app, fmt::format("bots: {}", move_set_text(view.bot_move_set)));
}

}  // namespace

// Finds the lowest free slot from 1 up to and including last_bot_slot, so a kicked bot's slot is
// used again. Slot 0 is left out for the local player.
std::optional<std::uint64_t> offline_bot_slot(const GameState& game) {
    for (std::uint64_t slot = 1; slot <= last_bot_slot; ++slot) {
        if (player(game, slot) == nullptr) return slot;
    }
    return std::nullopt;
}

BotMove offline_bot_move(std::uint64_t slot) {
    // The first value depends on the slot alone, so a bot in the same slot starts with the same
    // one. The unsigned arithmetic may wrap, and setting the lowest bit keeps the result from
    // being zero.
    return BotMove{(slot * 0x9e3779b97f4a7c15ULL + 0x6be3062f3862f449ULL) | 1, 0, 0, false, false};
}

void add_bot_commands(GameCommandHandlers& handlers) {
    handlers["addbot"] = addbot;
    handlers["kickbot"] = kickbot;
    handlers["botmoveset"] = botmoveset;
}

}  // namespace varlo
