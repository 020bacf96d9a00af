#pragma once

// A client's worth of menu state around the menu frame: a console with the
// menus' cvars and a few game commands, the game menu and escape menu
// records, recording screens and services whose answers a test sets, and
// frames run on the headless driver the way the main loop runs them.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/command_buffer.hpp"
#include "common/cvar.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/ui/ui_driver.hpp"
#include "varlo/menu/menu_frame.hpp"
#include "varlo/menu/overlay_view.hpp"

namespace varlo::testing {

// Every call is logged by name; the answers are the test's.
class RecordingBrowser final : public BrowserLibraryLeaderboard {
public:
    std::vector<std::string> calls;
    std::vector<std::string> refreshed_from;
    std::optional<SocketAddress> choose;

    void refresh_server_list(ServerBrowser&, std::string_view base) override {
        calls.emplace_back("refresh_server_list");
        refreshed_from.emplace_back(base);
    }
    std::optional<SocketAddress> server_browser_window(ui::UiContext& context, ServerBrowser&) override {
        calls.emplace_back("server_browser_window");
        ui::label(context, "server browser");
        return std::exchange(choose, std::nullopt);
    }
    std::optional<SocketAddress> server_browser_body(ui::UiContext&, ServerBrowser&) override {
        calls.emplace_back("server_browser_body");
        return std::exchange(choose, std::nullopt);
    }
    void library_tab_panel(ui::UiContext&, std::vector<std::string>&, LibraryState&, Console&,
                           GameFiles*) override {
        calls.emplace_back("library_tab_panel");
    }
    void reset_library_state(LibraryState&) override { calls.emplace_back("reset_library_state"); }
    void leaderboard_window(ui::UiContext&, MenuScreen&) override { calls.emplace_back("leaderboard_window"); }
};

class RecordingScreens final : public MenuScreens {
public:
    std::vector<std::string> calls;
    std::vector<std::string> play_outgoing;      // queued by the play screen in its next frame
    std::optional<SocketAddress> escape_choose;  // chosen by the escape menu in its next frame
    ConfigDialogResult dialog;                   // the load dialog's next answer
    int toggles = 0;

    void menu_header(ui::UiContext& context, MenuScreen&) override {
        calls.emplace_back("menu_header");
        ui::label(context, "menu header");
    }
    void play_screen(ui::UiContext& context, MenuTab&, const std::vector<std::string>&, std::string&,
                     ui::ScreenReveal&, std::vector<std::string>& outgoing) override {
        calls.emplace_back("play_screen");
        ui::label(context, "play screen");
        outgoing.insert(outgoing.end(), play_outgoing.begin(), play_outgoing.end());
        play_outgoing.clear();
    }
    void toggle_replay_viewer(ReplayViewer& viewer) override {
        ++toggles;
        viewer.open = !viewer.open;
        if (!viewer.open) return;
        viewer.demos.assign(1, DemoListEntry{});
        viewer.demos[0].name = "listing " + std::to_string(toggles);
    }
    std::vector<std::string> replay_viewer_window(ui::UiContext&, ReplayViewer&, const PlayingDemo*) override {
        calls.emplace_back("replay_viewer_window");
        return {};
    }
    void list_saved_configs(SettingsView& view) override {
        calls.emplace_back("list_saved_configs");
        view.saved_configs = {"duel"};
    }
    void settings_tab(ui::UiContext&, std::vector<std::string>&, SettingsView&, Console&, const BindsData&) override {
        calls.emplace_back("settings_tab");
    }
    void escape_menu(ui::UiContext& context, EscapeScreen& screen) override {
        calls.emplace_back("escape_menu");
        ui::label(context, "escape menu");
        if (escape_choose) screen.join = std::exchange(escape_choose, std::nullopt);
    }
    ConfigDialogResult config_load_dialog(ui::UiContext&, PendingConfig&) override {
        calls.emplace_back("config_load_dialog");
        return std::exchange(dialog, ConfigDialogResult{});
    }
    void terminal_beam(ui::UiContext&, MenuScreen&, Instant) override { calls.emplace_back("terminal_beam"); }
    void draw_overlays(ui::UiContext&, MenuFrame&, Instant) override { calls.emplace_back("draw_overlays"); }
};

struct MenuFixture {
    explicit MenuFixture(std::uint32_t width = 1280, std::uint32_t height = 720) : driver(width, height) {
        register_cvar(console, "cl_backend", "https://backend.test/", "");
        register_cvar(console, "cg_fov", "90", "");
        register_command(console, "map", "");
        register_command(console, "connect", "");
    }

    // One frame as the main loop runs it: outs reset, the escape menu's
    // previous tab forgotten while it is closed, the frame, the outs kept.
    void frame() {
        if (!escape_open) escape.previous_tab = no_previous_tab;
        MenuFrame menu{show_console,  console,      console_input, loading,   at_menu ? &screen : nullptr,
                       false,         browser,      viewer,        {},        nullptr,
                       std::nullopt,  game_commands, escape_open,  false,     escape,
                       escape_lines,  nullptr,      pending,       overlay ? &overlay_view : nullptr,
                       {},            player_target, nullptr};
        MenuParts parts{services, screens};
        driver.frame([&](ui::UiContext& context, Instant now) { run_menu_frame(context, menu, parts, now); });
        menu_drawn = menu.menu_drawn;
        escape_drawn = menu.escape_drawn;
        join_request = menu.join_request;
    }

    std::size_t count(const std::vector<std::string>& calls, std::string_view name) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
    }

    // Whether a top-level window of that title was drawn in the last frame.
    bool window_shown(const char* title) {
        const ImGuiWindow* window = ImGui::FindWindowByName(title);
        return window != nullptr && window->Active;
    }

    TempFolder home;
    Console console{home.path()};
    ui::testing::UiDriver driver;
    std::string console_input;
    bool show_console = false;
    std::optional<float> loading;
    bool at_menu = true;
    MenuScreen screen = create_menu_screen(Instant{}, "https://backend.test");
    ServerBrowser browser;
    ReplayViewer viewer;
    std::vector<GameCommand> game_commands;
    bool escape_open = false;
    EscapeMenu escape = create_escape_menu(Instant{});
    std::vector<std::string> escape_lines{"offline", "map square"};
    std::optional<PendingConfig> pending;
    bool overlay = false;
    OverlayView overlay_view;
    std::array<std::uint8_t, 2> player_target{};
    RecordingBrowser services;
    RecordingScreens screens;

    bool menu_drawn = false;
    bool escape_drawn = false;
    std::optional<SocketAddress> join_request;
};

}  // namespace varlo::testing
