// The program's implementations of the menu frame's seams: each method
// calls the screen's own code (server browser, library, leaderboard,
// header, play screen, replay viewer, settings, escape menu, beam, overlays).

#include <string>

#include <fmt/format.h>

#include "common/data_folder.hpp"
#include "ui/widget_recorder.hpp"
#include "ui/windows.hpp"
#include "varlo/browser/browser_window.hpp"
#include "varlo/browser/master_list.hpp"
#include "varlo/leaderboard/leaderboard_window.hpp"
#include "varlo/library/library_screen.hpp"
#include "varlo/menu/escape_menu.hpp"
#include "varlo/menu/menu_frame.hpp"
#include "varlo/menu/menu_header.hpp"
#include "varlo/menu/menu_services.hpp"
#include "varlo/menu/overlays.hpp"
#include "varlo/menu/play_screen.hpp"
#include "varlo/menu/replay_viewer.hpp"
#include "varlo/menu/terminal_beam.hpp"
#include "varlo/settings/screen/configs_section.hpp"
#include "varlo/settings/screen/settings_screen.hpp"

namespace varlo {

namespace {

// The calls name varlo:: because the methods share their names with the free functions; without it
// the method's own name is found first, and the call would recurse or fail to compile.
class ClientBrowserLibraryLeaderboard final : public BrowserLibraryLeaderboard {
public:
    void refresh_server_list(ServerBrowser& browser, std::string_view backend_base) override {
        varlo::refresh_server_list(browser, backend_base);
    }

    std::optional<SocketAddress> server_browser_window(ui::UiContext& context, ServerBrowser& browser) override {
        return varlo::server_browser_window(context, browser);
    }

    std::optional<SocketAddress> server_browser_body(ui::UiContext& context, ServerBrowser& browser) override {
        return varlo::server_browser_body(context, browser);
    }

    // The outgoing list holds command texts that run through the console at the end of the menu.
    // MenuFrame leaves its game_files pointer null by default, so null has to be allowed for on
    // this path.
    void library_tab_panel(ui::UiContext& context, std::vector<std::string>& outgoing, LibraryState& library,
                           Console& console, GameFiles* game_files) override {
        varlo::library_tab_panel(context, outgoing, library, console, game_files);
    }

    void reset_library_state(LibraryState& library) override { varlo::reset_library_state(library); }

    // Only these three parts of the screen are handed over. They are matched by position and the
    // first two are both flags, so swapping them would still compile and mix up open with wanted.
    void leaderboard_window(ui::UiContext& context, MenuScreen& screen) override {
        varlo::leaderboard_window(context,
                                  {screen.leaderboard_open, screen.leaderboard_wanted, screen.last_leaderboard});
    }
};

// Holds no data of its own: what the screens keep between frames belongs to the records passed in,
// so one object can serve the whole run.
class ClientMenuScreens final : public MenuScreens {
public:
    void menu_header(ui::UiContext& context, MenuScreen& screen) override { varlo::menu_header(context, screen); }
    void play_screen(ui::UiContext& context, MenuTab& tab, const std::vector<std::string>& maps,
                     std::string& chosen_map, ui::ScreenReveal& body_reveal,
                     std::vector<std::string>& outgoing) override {
        varlo::play_screen(context, tab, maps, chosen_map, body_reveal, outgoing);
    }
    void toggle_replay_viewer(ReplayViewer& viewer) override { varlo::toggle_replay_viewer(viewer); }
    std::vector<std::string> replay_viewer_window(ui::UiContext& context, ReplayViewer& viewer,
                                                  const PlayingDemo* playing) override {
        return varlo::replay_viewer_window(context, viewer, playing);
    }
    // The folder is worked out anew at each call; the caller chooses the view to fill but not the
    // place that is listed.
    void list_saved_configs(SettingsView& view) override { varlo::list_saved_configs(view, data_folder() / "cfg"); }
    void settings_tab(ui::UiContext& context, std::vector<std::string>& outgoing, SettingsView& view,
                      Console& console, const BindsData& binds_data) override {
        varlo::settings_tab(context, outgoing, view, console, binds_data);
    }
    void escape_menu(ui::UiContext& context, EscapeScreen& screen) override { varlo::escape_menu(context, screen); }
    ConfigDialogResult config_load_dialog(ui::UiContext& context, PendingConfig& pending) override {
        return varlo::config_load_dialog(context, pending);
    }
    // The beam is drawn from the context and the time alone, so the MenuScreen goes unused. The
    // free function has a name of its own and therefore needs no varlo:: prefix.
    void terminal_beam(ui::UiContext& context, MenuScreen&, Instant now) override { draw_terminal_beam(context, now); }
    // Takes the whole frame because the overlays' view, their command list and the player menu's
    // state all sit in it.
    void draw_overlays(ui::UiContext& context, MenuFrame& frame, Instant now) override {
        varlo::draw_overlays(context, frame, now);
    }
};

}  // namespace

// The caller owns the object and sees just the interface. MenuParts holds it by plain reference,
// so the owner has to keep it alive for as long as the parts are used.
std::unique_ptr<BrowserLibraryLeaderboard> client_browser_library_leaderboard() {
    return std::make_unique<ClientBrowserLibraryLeaderboard>();
}

// Owned by the caller and borrowed by MenuParts in the same way.
std::unique_ptr<MenuScreens> client_menu_screens() { return std::make_unique<ClientMenuScreens>(); }

}  // namespace varlo
