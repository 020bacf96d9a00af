/*
 * Carries one run of the launcher from its arguments to an exit code. The settings are read and
 * the mode chosen first, then the self-update may restart the launcher, and only then does one
 * branch do the mode's work. Failures that can't be shown in a window end in fatal_error, which
 * doesn't return, so a returned code is 0. The settings belong to launcher_main until install
 * changes and saves them or a launcher window takes them over.
 */
#include "varlo-launcher/launcher_main.hpp"

#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "common/data_folder.hpp"
#include "common/version_tag.hpp"
#include "platform/standard_output.hpp"
#include "ui/data_folder_setup.hpp"
#include "varlo-launcher/desktop_shortcuts.hpp"
#include "varlo-launcher/fatal_error.hpp"
#include "varlo-launcher/launcher_mode.hpp"
#include "varlo-launcher/local_install.hpp"
#include "varlo-launcher/self_update.hpp"
#include "varlo-launcher/start_game.hpp"
#include "varlo-launcher/versions/launcher_folder_names.hpp"

namespace varlo {

namespace {

void print_line(std::string_view text) { write_to_standard_output(fmt::format("{}\n", text)); }

// The version handed over by a restart. The variable's presence alone, even with an empty value,
// marks this run as a restarted one.
std::optional<std::string> updated_to() {
    const char* value = std::getenv("VARLO_LAUNCHER_UPDATED");
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The self-update before a mode that starts something; its failure is the
// start line.
MessageLine update_before_start(std::span<const std::string> arguments, const std::filesystem::path& launcher_folder) {
    const std::optional<std::string> restarted_as = updated_to();
    MessageLine start_line;
    if (restarted_as) start_line = {fmt::format("launcher updated to {}", *restarted_as), false};
    // Runs after a restart too, so a failure at that point is still noticed and reported.
    const SelfUpdateResult update = self_update_launcher(launcher_folder, version_tag);
    if (const auto* updated = std::get_if<LauncherUpdated>(&update)) {
        // A restarted launcher never restarts a second time.
        if (!restarted_as) restart_updated_launcher(launcher_folder, arguments, updated->version);
    } else if (const auto* failed = std::get_if<LauncherUpdateFailed>(&update)) {
        // Takes the place of the "launcher updated to" line when both apply, as there is room for
        // one message.
        start_line = {failed->message, true};
    }
    return start_line;
}

int install(const InstallMode& mode, const std::filesystem::path& launcher_folder, PanelSettings& settings) {
    // fatal_error doesn't return, so build_folder holds a value in the lines below.
    if (!mode.build_folder) fatal_error(fmt::format("usage: {} --install <build folder>", launcher_names::launcher));
    Result<std::filesystem::path> installed = install_local_build(launcher_folder, *mode.build_folder);
    if (!installed) fatal_error(installed.error());
    // Reached only once the build is in place, so a failed install never writes panel.cfg. The
    // picked version is this launcher's own tag.
    settings.picked_version = std::string(version_tag);
    write_panel_cfg(settings);
    prepare_data_folder(data_folder());
    print_line(fmt::format("installed {}", installed->string()));
    return 0;
}

int make_desktop_shortcuts(const std::filesystem::path& launcher_folder) {
    const std::filesystem::path target = launcher_folder / launcher_names::launcher;
    // Comes first, so the old shortcuts are gone even when making a new one fails below.
    delete_old_shortcuts();
    // With no arguments this shortcut leads to WindowMode, while the next one passes --launch and
    // skips the window.
    Result<std::string> launcher = make_shortcut(target, "varlo launcher", "", "varlo launcher");
    if (!launcher) fatal_error(launcher.error());
    Result<std::string> game = make_target_shortcut(target, LaunchTarget::game);
    if (!game) fatal_error(game.error());
    print_line(fmt::format("desktop shortcuts: {}, {}", *launcher, *game));
    return 0;
}

int open_launcher_window(const LauncherWindows& windows, LauncherWindowStart start) {
    if (Status shown = windows.launcher_window(std::move(start)); !shown)
        fatal_error(fmt::format("the launcher can't open its window: {}", shown.error()));
    return 0;
}

}  // namespace

std::filesystem::path launcher_folder_of(const std::filesystem::path& program) {
    if (!program.has_parent_path()) return {};
    return program.parent_path();
}

int launcher_main(std::span<const std::string> arguments, const std::filesystem::path& launcher_folder,
                  const LauncherWindows& windows) {
    // A write to a child that ended (the server app's dedicated server)
    // must fail with EPIPE, and one past a file-size limit with EFBIG, not
    // end the launcher.
    ignore_write_signals();
    PanelSettings settings = read_panel_cfg();
    const LauncherMode mode = launcher_mode(arguments);
    // Stands before every branch, so a restart comes before anything has been started. Modes
    // without a self-update go on with an empty line.
    const MessageLine start_line =
        runs_self_update(mode) ? update_before_start(arguments, launcher_folder) : MessageLine{};

    if (const auto* install_mode = std::get_if<InstallMode>(&mode))
        return install(*install_mode, launcher_folder, settings);
    if (std::holds_alternative<VersionMode>(mode)) {
        print_line(version_tag);
        return 0;
    }
    if (std::holds_alternative<ShortcutsMode>(mode)) return make_desktop_shortcuts(launcher_folder);
    if (const auto* launch = std::get_if<LaunchMode>(&mode)) {
        // The client runs on by itself: nothing of it is kept.
        Result<StartedClient> started = start_game(launcher_folder, settings, launch->target, std::nullopt);
        if (started) return 0;
        // A failed start isn't fatal: the launcher window opens with the start's error as its
        // message, in place of start_line. The settings are moved only here, after start_game has
        // used them.
        return open_launcher_window(windows,
                                    {launcher_folder, std::move(settings), {started.error(), true}, std::nullopt});
    }
    if (const auto* server = std::get_if<ServerAppMode>(&mode)) {
        // The server app gets neither the settings nor start_line, only the folder and the
        // optional capture file.
        if (Status shown = windows.server_app(launcher_folder, server->capture); !shown)
            fatal_error(fmt::format("the server app can't open its window: {}", shown.error()));
        return 0;
    }
    // CaptureMode and WindowMode are what is left. The path stays empty for WindowMode and for
    // --capture without a file, which then opens the window with no capture and no self-update.
    std::optional<std::filesystem::path> capture;
    if (const auto* captured = std::get_if<CaptureMode>(&mode)) capture = captured->capture;
    return open_launcher_window(windows, {launcher_folder, std::move(settings), start_line, capture});
}

}  // namespace varlo
