/*
 * Supplies both windows as functions that open nothing and return a failure, which launcher_main
 * turns into a fatal error.
 */
#include "varlo-launcher/launcher_windows.hpp"

namespace varlo {

LauncherWindows windows_of_this_build() {
    return {
        .launcher_window = [](LauncherWindowStart) -> Status { return failure("not in this build yet"); },
        .server_app = [](const std::filesystem::path&, const std::optional<std::filesystem::path>&) -> Status {
            return failure("not in this build yet");
        },
    };
}

}  // namespace varlo
