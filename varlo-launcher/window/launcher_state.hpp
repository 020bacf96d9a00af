#pragma once

// The launcher window's state, owned by its UI thread for the window's
// life, and the services its frames reach the world through: the three
// workers' spawners (account line, news and releases, download), the check
// whether the started game shows a window, the window's own rectangle, the
// desktop shortcut, the server app's start and the restart into an updated
// launcher. The program's services are real (launcher_window.hpp); tests
// give fakes. Entry points: GameStart, LauncherWindow, LauncherServices,
// launcher_title, launcher_reveal, launcher_window_size.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel.hpp"
#include "platform/child_process.hpp"
#include "platform/instant.hpp"
#include "platform/result.hpp"
#include "platform/sdl/window_modes.hpp"
#include "ui/reveal.hpp"
#include "varlo-launcher/backend/account_line.hpp"
#include "varlo-launcher/backend/download_job.hpp"
#include "varlo-launcher/backend/news_worker.hpp"
#include "varlo-launcher/message_line.hpp"
#include "varlo-launcher/panel_cfg.hpp"
#include "varlo-launcher/window/launcher_action.hpp"

namespace varlo {

// "varlo launcher 0.0.4": the short build text, not the full version.
std::string launcher_title();

// The client area in logical pixels.
inline constexpr std::uint32_t launcher_window_width = 900;
inline constexpr std::uint32_t launcher_window_height = 540;

// The panels' reveal: 900 characters a second, 0.6 s, 0.15 s ahead.
ui::RevealState launcher_reveal(Instant start);

// The client a launch started, until it shows a window or ends.
struct GameStart {
    ChildProcess process;
    Instant started;
};

struct LauncherServices {
    std::function<Result<Receiver<AccountState>>()> spawn_account;
    std::function<Result<Receiver<NewsReply>>()> spawn_news;
    std::function<Result<Receiver<DownloadResult>>(const std::filesystem::path& launcher_folder,
                                                   const Release& release)>
        spawn_download;
    // Whether the process shows a visible top-level window.
    std::function<bool(std::uint32_t pid)> shows_window;
    // The launcher window's outer rectangle.
    std::function<WindowRect()> window_rect;
    // Makes the target's shortcut to the launcher file; gives its name.
    std::function<Result<std::string>(const std::filesystem::path& launcher_file, LaunchTarget target)> make_shortcut;
    // Starts the server app; the failure is the system's text.
    std::function<Status(const std::filesystem::path& launcher_folder)> open_server_app;
    // Starts the updated launcher (no arguments) and ends this process.
    std::function<void(const std::filesystem::path& launcher_folder, std::string_view version)> restart_updated;
    // VARLO_LAUNCHER_UPDATED: a restarted launcher never restarts again.
    std::optional<std::string> launcher_updated;
};

struct LauncherWindow {
    std::filesystem::path launcher_folder;
    std::filesystem::path launcher_file;  // for desktop shortcuts
    PanelSettings settings;               // the panels and the prompt change it; saved when it differs
    MessageLine message;
    std::string prompt_text;
    ui::RevealState reveal;
    Instant start;

    std::vector<std::string> installed;  // newest first

    std::optional<Receiver<AccountState>> account_replies;
    AccountState account = AccountState::Connecting{};

    std::optional<Receiver<NewsReply>> news_replies;
    std::optional<std::string> news;
    std::optional<std::vector<Release>> releases;
    bool backend_unreachable = false;

    std::optional<std::string> installing;
    std::optional<Receiver<DownloadResult>> download;

    std::optional<std::string> older_pick;
    bool update_check_pending = false;
    std::optional<LauncherAction> pending_action;
    std::optional<GameStart> game_start;
};

}  // namespace varlo
