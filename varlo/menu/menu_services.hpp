#pragma once

// The menu frame's seams to what other parts of the client own: the server
// browser, library and leaderboard (BrowserLibraryLeaderboard) and the
// screens of the menus that are drawn elsewhere (MenuScreens: header, play
// screen, replay viewer, settings tab, escape menu body, load dialog, beam,
// overlays). The program links the implementations below, which call each
// screen's own code; tests put recording fakes there.
// Entry points: BrowserLibraryLeaderboard, MenuScreens, ConfigDialogResult,
// EscapeScreen, client_browser_library_leaderboard,
// client_menu_screens.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "common/game_files.hpp"
#include "net/udp_socket.hpp"
#include "ui/toolkit.hpp"
#include "varlo/binds/binds.hpp"
#include "varlo/configs/config_lines.hpp"
#include "varlo/menu/menu_records.hpp"
#include "varlo/browser/server_browser.hpp"
#include "varlo/settings/screen/configs_section.hpp"

namespace varlo {

struct MenuFrame;
// What the replay viewer shows of the demo being watched; its own code
// defines it.
struct PlayingDemo;

class BrowserLibraryLeaderboard {
public:
    virtual ~BrowserLibraryLeaderboard() = default;
    // Starts fetching the list from the base ('/' at its end removed) and
    // "/servers".
    virtual void refresh_server_list(ServerBrowser& browser, std::string_view backend_base) = 0;
    // Into the current area while the browser's inside-the-menu flag is set,
    // else as a window titled "server browser"; the server chosen, if any.
    virtual std::optional<SocketAddress> server_browser_window(ui::UiContext& context, ServerBrowser& browser) = 0;
    virtual std::optional<SocketAddress> server_browser_body(ui::UiContext& context, ServerBrowser& browser) = 0;
    // The library screen of either menu over its own state, its lines
    // appended to `outgoing`.
    virtual void library_tab_panel(ui::UiContext& context, std::vector<std::string>& outgoing, LibraryState& library,
                                   Console& console, GameFiles* game_files) = 0;
    virtual void reset_library_state(LibraryState& library) = 0;
    virtual void leaderboard_window(ui::UiContext& context, MenuScreen& screen) = 0;
};

// Everything the escape menu's body is given.
struct EscapeScreen {
    EscapeTab& tab;
    SettingsView& settings_view;
    LibraryState& library_state;
    ui::ScreenReveal& body_reveal;
    bool& escape_open;
    std::vector<std::string>& outgoing;
    const std::vector<std::string>& escape_lines;
    std::optional<SocketAddress>& join;
    ServerBrowser& browser;
    Console& console;
    const BindsData& binds_data;
    GameFiles* game_files;
    BrowserLibraryLeaderboard& services;  // the browser's body and the library
};

class MenuScreens {
public:
    virtual ~MenuScreens() = default;
    virtual void menu_header(ui::UiContext& context, MenuScreen& screen) = 0;
    virtual void play_screen(ui::UiContext& context, MenuTab& tab, const std::vector<std::string>& maps,
                             std::string& chosen_map, ui::ScreenReveal& body_reveal,
                             std::vector<std::string>& outgoing) = 0;
    // Opens or closes the viewer, reading the demo list when it opens.
    virtual void toggle_replay_viewer(ReplayViewer& viewer) = 0;
    virtual std::vector<std::string> replay_viewer_window(ui::UiContext& context, ReplayViewer& viewer,
                                                          const PlayingDemo* playing) = 0;
    virtual void list_saved_configs(SettingsView& view) = 0;
    virtual void settings_tab(ui::UiContext& context, std::vector<std::string>& outgoing, SettingsView& view,
                              Console& console, const BindsData& binds_data) = 0;
    virtual void escape_menu(ui::UiContext& context, EscapeScreen& screen) = 0;
    virtual ConfigDialogResult config_load_dialog(ui::UiContext& context, PendingConfig& pending) = 0;
    virtual void terminal_beam(ui::UiContext& context, MenuScreen& screen, Instant now) = 0;
    virtual void draw_overlays(ui::UiContext& context, MenuFrame& frame, Instant now) = 0;
};

std::unique_ptr<BrowserLibraryLeaderboard> client_browser_library_leaderboard();
std::unique_ptr<MenuScreens> client_menu_screens();

}  // namespace varlo
