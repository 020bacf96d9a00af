/*
 * These commands switch menu tabs, toggle windows and play a sound file. The server browser and
 * replay commands depend on where the client is: in the game menu they pick a tab, elsewhere they
 * work on a separate window. The menu and escape menu objects are made on first use and kept in
 * the app, so a command can set a tab before the menu has been drawn. Opening a list window also
 * refreshes what it lists.
 */
#include "varlo/commands/menu_window_commands.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "audio/mixer.hpp"
#include "audio/sound_file.hpp"
#include "common/classic_folder_choice.hpp"
#include "common/output.hpp"
#include "common/tokenizer.hpp"
#include "varlo/demo/demo_list.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

void print(ClientApp& app, std::string line) { console_print(app.console, std::move(line)); }

// The game menu as the frame's head settled it: up while nothing runs and
// the client was not started for the replay viewer.
bool in_game_menu(const ClientApp& app) { return app.game_menu_shown && !app.replays_mode; }

// Creates the screen on first need and returns the stored one afterwards; the reference lasts only
// until app.menu_screen is reset or replaced.
MenuScreen& game_menu(ClientApp& app) {
    if (!app.menu_screen) app.menu_screen = create_menu_screen(app.frame_start, app.menu_backend);
    return *app.menu_screen;
}

// Made on demand in the same way, so even an escmenu command with an unknown word leaves an escape
// menu behind, though not an open one.
EscapeMenu& escape_menu(ClientApp& app) {
    if (!app.escape_menu) app.escape_menu = create_escape_menu(app.frame_start);
    return *app.escape_menu;
}

// Words are compared exactly, case included. The array's size and the usage line in menu are
// written out separately, so a new tab needs all three changed.
constexpr std::array<std::pair<std::string_view, MenuTab>, 6> menu_tabs{{{"play", MenuTab::play},
                                                                         {"servers", MenuTab::servers},
                                                                         {"replays", MenuTab::replays},
                                                                         {"settings", MenuTab::settings},
                                                                         {"library", MenuTab::library},
                                                                         {"console", MenuTab::console}}};

// The words escmenu accepts; "replays" and "console" exist only in the game menu's table.
constexpr std::array<std::pair<std::string_view, EscapeTab>, 4> escape_tabs{{{"game", EscapeTab::game},
                                                                             {"servers", EscapeTab::servers},
                                                                             {"settings", EscapeTab::settings},
                                                                             {"library", EscapeTab::library}}};

void menu(ClientApp& app, const GameCommand& command) {
    if (!command.args.empty()) {
        for (const auto& [word, tab] : menu_tabs) {
            if (command.args.front() != word) continue;
            // Only the tab is chosen; whether the game menu is showing is not changed here.
            game_menu(app).tab = tab;
            return;
        }
    }
    print(app, "usage: menu play|servers|replays|settings|library|console (the game menu's tabs)");
}

void escmenu(ClientApp& app, const GameCommand& command) {
    // Without a word the "game" tab is opened, so the usage line appears only for a word that is
    // not in the table.
    const std::string_view word = command.args.empty() ? std::string_view("game") : command.args.front();
    if (!parse_escmenu_tab(escape_menu(app), app.escape_menu_open, word)) {
        print(app, "usage: escmenu game|servers|settings|library (in a game)");
    }
}

void serverbrowser(ClientApp& app, const GameCommand&) {
    if (in_game_menu(app)) {
        game_menu(app).tab = MenuTab::servers;
        return;
    }
    app.browser.window_open = !app.browser.window_open;
    // The list is fetched when the window opens, not when the same command closes it.
    if (app.browser.window_open) {
        app.browser_library_leaderboard->refresh_server_list(app.browser, app.console[app.cvars.cl_backend].value);
    }
}

void replays(ClientApp& app, const GameCommand&) {
    if (in_game_menu(app)) {
        game_menu(app).tab = MenuTab::replays;
        return;
    }
    // With a game or a server view running, the viewer is a window that the command opens and
    // closes by turns.
    if (app.local_game_running || has_source(app.server_view)) {
        app.replay_viewer.open = !app.replay_viewer.open;
        // Opened again later, the viewer starts on its demo, not on a list
        // left showing when it closed.
        app.replay_viewer.show_list = false;
        // Closing skips the listing. On opening, the demos are listed anew and the viewer gets its
        // own copy, so later changes to app.demo_listing do not reach it.
        if (app.replay_viewer.open) {
            app.demo_listing = DemoListing{list_demos()};
            app.replay_viewer.demos = app.demo_listing.demos;
        }
        return;
    }
    // The replay viewer's own client: the viewer is all there is.
    if (!app.replay_viewer.open) app.menu_screens->toggle_replay_viewer(app.replay_viewer);
}

void qlpath(ClientApp& app, const GameCommand& command) {
    // All the words are joined again, so a path with a space in it works without quotes.
    for (std::string& line : qlpath_command(join_words(command.args, 0))) print(app, std::move(line));
}

void play(ClientApp& app, const GameCommand& command) {
    if (command.args.empty()) {
        print(app, "usage: play <path>");
        return;
    }
    // Checked before loading, since the mixer used below belongs to the audio output.
    if (!app.audio_output) {
        print(app, "no sound device");
        return;
    }
    const std::string& path = command.args.front();
    // Loading goes through the app's sound cache, and a failure is printed together with the path
    // as typed.
    Result<audio::SharedSound> sound = audio::load_sound(app.sound_cache, path, app.game_files);
    if (!sound) {
        print(app, fmt::format("can't play {}: {}", path, sound.error()));
        return;
    }
    audio::play_sound(app.audio_output->mixer(), std::move(*sound), 1.0f, 1.0f);
}

}  // namespace

// Sets the tab and opens the menu together. An unknown word returns false with both left as they
// were, so an open menu stays open on its tab.
bool parse_escmenu_tab(EscapeMenu& menu, bool& escape_menu_open, std::string_view word) {
    for (const auto& [name, tab] : escape_tabs) {
        if (word != name) continue;
        menu.tab = tab;
        escape_menu_open = true;
        return true;
    }
    return false;
}

// Assigning through the index replaces any handler stored earlier under these names.
void add_menu_window_commands(GameCommandHandlers& handlers) {
    handlers["menu"] = menu;
    handlers["escmenu"] = escmenu;
    handlers["serverbrowser"] = serverbrowser;
    handlers["replays"] = replays;
    handlers["qlpath"] = qlpath;
    handlers["play"] = play;
}

}  // namespace varlo
