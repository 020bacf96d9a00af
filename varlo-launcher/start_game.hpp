#pragma once

// Starting the game client of the picked version, and restarting into a
// launcher that a self-update put in place.
// Entry points: WindowRect, StartedClient, start_game,
// restart_updated_launcher.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/child_process.hpp"
#include "platform/result.hpp"
#include "varlo-launcher/panel_cfg.hpp"

namespace varlo {

// The launcher window's outer rectangle, for the client to open where it
// was.
struct WindowRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The client's process, for the window to watch; dropping it leaves the
// client running.
struct StartedClient {
    ChildProcess process;
};

Result<StartedClient> start_game(const std::filesystem::path& launcher_folder, const PanelSettings& settings,
                                 LaunchTarget target, std::optional<WindowRect> rect);

// Starts `varlo-launcher` of the launcher folder with the arguments and
// ends this process with 0; never returns.
[[noreturn]] void restart_updated_launcher(const std::filesystem::path& launcher_folder,
                                           std::span<const std::string> arguments, std::string_view version);

}  // namespace varlo
