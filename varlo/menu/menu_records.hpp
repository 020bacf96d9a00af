#pragma once

// The records the menus keep for the whole run: the full-screen game menu
// (MenuScreen) and the escape menu window (EscapeMenu) with their tabs,
// reveal timings and screen states, and the small records of the screens
// they hold. Entry points: MenuScreen, EscapeMenu, create_menu_screen,
// create_escape_menu.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "platform/instant.hpp"
#include "varlo/demo/demo_list.hpp"
#include "varlo/library/library_state.hpp"
#include "ui/reveal_scope.hpp"
#include "server/backend/account_records.hpp"
#include "varlo/settings/screen/settings_view.hpp"

namespace varlo {

enum class MenuTab : std::uint8_t { play = 0, servers = 1, replays = 2, settings = 3, library = 4, console = 5 };
enum class EscapeTab : std::uint8_t { game = 0, servers = 1, settings = 2, library = 3 };

inline constexpr std::uint8_t no_previous_tab = 255;

// The online state the menu header shows.
struct AccountStatus {
    enum class State : std::uint8_t { connecting, offline, not_signed_in, signed_in };
    State state = State::connecting;
    std::string name;  // while signed in
    // The backend answered since it last failed: only then is the player
    // shown online. Nothing asked is not an answer.
    bool backend_answered = false;
    bool operator==(const AccountStatus&) const = default;
};

// The replay viewer's state: its demo list, whether it is open, whether it
// is drawn inside the game menu's replays tab (copied by the main loop
// every frame), whether the list is asked for while a demo plays, and the
// wall clock of the frame, which the list's ages count to.
struct ReplayViewer {
    std::vector<DemoListEntry> demos;
    bool open = false;
    bool inside_menu = false;
    bool show_list = false;
    std::chrono::system_clock::time_point wall_now{};
    std::optional<float> dragged_seconds;  // the time slider's value while it is dragged
};

struct MenuScreen {
    ui::ScreenReveal header_reveal;
    ui::ScreenReveal body_reveal;
    SettingsView settings_view;
    std::string prompt_line;
    std::uint64_t prompt_field_id = 0;
    AccountStatus account_status;
    std::vector<std::string> map_list;
    std::string chosen_map;
    std::string backend_base;
    std::optional<Leaderboard> last_leaderboard;
    LibraryState library_state;
    std::uint8_t previous_tab = no_previous_tab;
    MenuTab tab = MenuTab::play;
    bool leaderboard_open = true;
    bool leaderboard_wanted = false;
};

struct EscapeMenu {
    ui::ScreenReveal header_reveal;
    ui::ScreenReveal body_reveal;
    SettingsView settings_view;
    LibraryState library_state;
    std::optional<std::array<float, 4>> window_rectangle;  // min x, min y, max x, max y
    std::uint8_t previous_tab = no_previous_tab;
    EscapeTab tab = EscapeTab::game;
};

// Header reveal: 900 characters a second; body: at once; both over 0.6 s
// with the random characters 0.15 s ahead, starting at `now`.
ui::ScreenReveal header_reveal_at(Instant now);
ui::ScreenReveal body_reveal_at(Instant now);

// Map list and chosen map "square", the given backend base.
MenuScreen create_menu_screen(Instant now, std::string backend_base);
EscapeMenu create_escape_menu(Instant now);

}  // namespace varlo
