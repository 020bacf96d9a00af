// The screens still to come, each drawing its name where it will be, and
// the server browser, library and leaderboard the same way; the leaderboard
// already shows its rows or the text for none.

#include <string>

#include <fmt/format.h>

#include "ui/widget_recorder.hpp"
#include "ui/windows.hpp"
#include "varlo/menu/menu_frame.hpp"
#include "varlo/menu/menu_services.hpp"
#include "varlo/menu/replay_viewer.hpp"

namespace varlo {

namespace {

class PlaceholderBrowserLibraryLeaderboard final : public BrowserLibraryLeaderboard {
public:
    void refresh_server_list(ServerBrowser&, std::string_view) override {}

    // Inside the game menu the body goes straight into the current layout and window_open is left
    // alone; otherwise the body gets a window of its own.
    std::optional<SocketAddress> server_browser_window(ui::UiContext& context, ServerBrowser& browser) override {
        if (browser.game_menu_shown) return server_browser_body(context, browser);
        ui::WindowSpec spec;
        spec.title = "server browser";
        spec.close_button = true;
        spec.default_size = ImVec2(640.0f, 420.0f);
        // The pivot makes the position the window's middle: on a 1280 by 720 display that is (640,
        // 360), which puts the top left corner at (320, 150) for the default size.
        spec.position = ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f);
        spec.pivot = ImVec2(0.5f, 0.5f);
        std::optional<SocketAddress> chosen;
        // draw_window returns only its own result, so the body's answer comes out through the
        // captured variable, which stays empty if the body is not run.
        const ui::WindowResult window = ui::draw_window(spec, [&] { chosen = server_browser_body(context, browser); });
        // Closing the window or choosing a server clears the flag; the leading window_open term
        // keeps a flag already cleared from being set again here.
        browser.window_open = browser.window_open && !window.close_pressed && !chosen;
        return chosen;
    }

    // Never yields an address, so with this body the window above closes itself only through its
    // close button.
    std::optional<SocketAddress> server_browser_body(ui::UiContext& context, ServerBrowser&) override {
        ui::label(context, "server browser");
        return std::nullopt;
    }

    void library_tab_panel(ui::UiContext& context, std::vector<std::string>&, LibraryState&, Console&,
                           const GameFiles*) override {
        ui::label(context, "library");
    }

    void library_tab(ui::UiContext& context, LibraryState&, Console&) override { ui::label(context, "library"); }

    void reset_library_listing(LibraryState& library) override {
        library.listing_cached = false;
        library.listing.clear();
    }

    // The text for none depends on the optional alone: a leaderboard that arrived with an empty
    // player list draws nothing. Rows keep the list's order and print the position stored in each,
    // not a running count.
    void leaderboard_window(ui::UiContext& context, MenuScreen& screen) override {
        if (!screen.last_leaderboard) {
            ui::label(context, no_leaderboard_text);
            return;
        }
        for (const LeaderboardRow& row : screen.last_leaderboard->players) {
            ui::label(context, fmt::format("{}. {}", row.position, row.name));
        }
    }
};

// The replay viewer is the exception here and runs its real code, while the other screens draw a
// name or do nothing.
class PlaceholderMenuScreens final : public MenuScreens {
public:
    void menu_header(ui::UiContext& context, MenuScreen&) override { ui::label(context, "menu header"); }
    void play_screen(ui::UiContext& context, MenuTab&, const std::vector<std::string>&, std::string&,
                     ui::ScreenReveal&, std::vector<std::string>&) override {
        ui::label(context, "play screen");
    }
    // The varlo:: prefix is needed: inside the class the plain name finds this method, which would
    // call itself without end.
    void toggle_replay_viewer(ReplayViewer& viewer) override { varlo::toggle_replay_viewer(viewer); }
    std::vector<std::string> replay_viewer_window(ui::UiContext& context, ReplayViewer& viewer,
                                                  const PlayingDemo* playing) override {
        return varlo::replay_viewer_window(context, viewer, playing);
    }
    void list_saved_configs(SettingsView&) override {}
    void settings_tab(ui::UiContext& context, std::vector<std::string>&, SettingsView&, Console&,
                      const BindsData&) override {
        ui::label(context, "settings");
    }
    void escape_menu(ui::UiContext& context, EscapeScreen&) override { ui::label(context, "escape menu"); }
    // The pending config is only read for its title, and each call gives back a default-built
    // result.
    ConfigDialogResult config_load_dialog(ui::UiContext& context, PendingConfig& pending) override {
        ui::label(context, "load config: " + pending.title);
        return {};
    }
    void terminal_beam(ui::UiContext&, MenuScreen&, Instant) override {}
    void draw_overlays(ui::UiContext& context, MenuFrame&) override {
        ImGui::GetForegroundDrawList()->AddText(ImVec2(8.0f, 8.0f), IM_COL32(255, 255, 255, 255), "overlays");
        (void)context;
    }
};

}  // namespace

std::unique_ptr<BrowserLibraryLeaderboard> placeholder_browser_library_leaderboard() {
    return std::make_unique<PlaceholderBrowserLibraryLeaderboard>();
}

std::unique_ptr<MenuScreens> placeholder_menu_screens() { return std::make_unique<PlaceholderMenuScreens>(); }

}  // namespace varlo
