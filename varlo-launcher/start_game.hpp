#pragma once

// Starting the game client of the picked version, and restarting into a
// launcher that a self-update put in place. The client is the picked
// version's `varlo` when that version is installed, else the newest's,
// started with `--menu`, the launcher window's rectangle when given (four
// decimal integers), then the target's launch options split into
// arguments (launch_arguments.hpp); with our environment and
// VARLO_LAUNCHER=1, in its version folder, with our standard streams, and
// in a session of its own, so that neither Ctrl-C nor the hang-up of the
// terminal that started the launcher ends the game.
// Texts: "no version of varlo is installed", "version {} isn't installed",
// "can't start {}: {}" (the client's path, the system's text); the restart
// that cannot start is fatal: "the launcher was updated to {}, but can't
// start: {}".
// Entry points: StartedClient, start_game,
// restart_updated_launcher.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/child_process.hpp"
#include "platform/result.hpp"
#include "platform/sdl/window_modes.hpp"  // WindowRect, where the client opens
#include "varlo-launcher/panel_cfg.hpp"

namespace varlo {

// The client's process, for the window to watch; dropping it leaves the
// client running.
struct StartedClient {
    ChildProcess process;
};

Result<StartedClient> start_game(const std::filesystem::path& launcher_folder, const PanelSettings& settings,
                                 LaunchTarget target, std::optional<WindowRect> rect);

// Starts `varlo-launcher` of the launcher folder with the arguments, our
// environment plus VARLO_LAUNCHER_UPDATED=<version>, our working folder and
// streams, and ends this process with 0 through end_process; never
// returns.
[[noreturn]] void restart_updated_launcher(const std::filesystem::path& launcher_folder,
                                           std::span<const std::string> arguments, std::string_view version);

}  // namespace varlo
