/*
 * Opens the window, builds the server app from the launcher's folder, the panel settings, the path
 * of serverapp.cfg and the build's spawners, and hands the window's loop a callback that draws one
 * frame of it. The callbacks hold the app by reference, so it has to outlive the loop; the server
 * child is closed after the loop returns.
 */
#include "varlo-launcher/server_app/server_app_window.hpp"

#include <fmt/format.h>

#include "common/version_tag.hpp"
#include "varlo-launcher/panel_cfg.hpp"
#include "varlo-launcher/server_app/server_app_frame.hpp"
#include "varlo-launcher/server_app/serverapp_cfg.hpp"
#include "varlo-launcher/window/window_loop.hpp"

namespace varlo {

std::string server_app_window_title() { return fmt::format("varlo server {}", build_version); }

Status run_server_app(const std::filesystem::path& launcher_folder,
                      const std::optional<std::filesystem::path>& capture) {
    Result<std::unique_ptr<WindowSession>> session =
        WindowSession::open({server_app_window_title(), server_app_width, server_app_height});
    if (!session) return failure(session.error());
    ServerApp app = open_server_app(
        {
            .launcher_folder = launcher_folder,
            .panel = read_panel_cfg(),
            .cfg_path = serverapp_cfg_path(),
            .spawners = spawners_of_this_build(),
        },
        (*session)->start());
    // The status is kept instead of returned here, so that a failed run also reaches the close
    // below.
    const Status ran = (*session)->run(
        [&](ui::UiContext& context, const FrameInput& input) { return server_app_frame(context, app, input); },
        capture, [&] { return std::holds_alternative<InfoReading>(app.info); });
    // A server left running would hold its port with nobody to stop it.
    close_server_process(app.process);
    return ran;
}

}  // namespace varlo
