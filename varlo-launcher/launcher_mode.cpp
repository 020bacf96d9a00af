/*
 * Turns the arguments into one LauncherMode value and tells which modes update first. No input is
 * refused: a missing value becomes an empty optional or a default, left to the caller to judge.
 */
#include "varlo-launcher/launcher_mode.hpp"

namespace varlo {

LauncherMode launcher_mode(std::span<const std::string> arguments) {
    if (arguments.empty()) return WindowMode{};
    // Gives none past the end, so a lone --launch compares none with "editor", which is false, and
    // picks the game.
    auto argument = [&](std::size_t index) -> std::optional<std::string> {
        if (index < arguments.size()) return arguments[index];
        return std::nullopt;
    };
    const std::string& first = arguments[0];
    if (first == "--install") return InstallMode{argument(1)};
    if (first == "--version") return VersionMode{};
    if (first == "--shortcuts") return ShortcutsMode{};
    if (first == "--launch") return LaunchMode{argument(1) == "editor" ? LaunchTarget::editor : LaunchTarget::game};
    if (first == "--server") {
        // --capture without a file after it falls through to the plain server app.
        if (argument(1) == "--capture" && argument(2)) return ServerAppMode{*argument(2)};
        return ServerAppMode{};
    }
    if (first == "--capture") return CaptureMode{argument(1)};
    return WindowMode{};
}

bool runs_self_update(const LauncherMode& mode) {
    return std::holds_alternative<LaunchMode>(mode) || std::holds_alternative<ServerAppMode>(mode) ||
           std::holds_alternative<WindowMode>(mode);
}

}  // namespace varlo
