#include "varlo/main/shutdown.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "common/config_files.hpp"
#include "varlo/configs/config_text.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/view/display_step.hpp"

namespace varlo {

std::string config_text_now(const ClientApp& app) { return write_config_text(app.console, app.binds); }

void release_client(ClientApp& app) {
    app.frame_input = {};
    app.saved_config_text.clear();
    app.mouse_sums.clear();
    // The other version keeps running after this client has gone.
    app.handed_over.reset();
    app.server_view = {};
    app.browser = {};
    app.audio_output.reset();
    // The account thread finishes what is queued and ends by itself.
    app.account.requests.close();
    app.game_files = {};
    // Exclusive fullscreen and a changed display mode end with the client.
    leave_display_modes(app);
    app.renderer.reset();
    app.window.reset();
}

void shut_down(ClientApp& app) {
    app.frame_input = {};
    const std::string text = config_text_now(app);
    if (text != app.saved_config_text && !app.config_save_blocked) {
        if (Status written = write_config_file(app.console, "config", text); !written) {
            std::fputs(fmt::format("can't save config.cfg: {}\n", written.error()).c_str(), stderr);
        }
    }
    if (has_source(app.server_view)) {
        ServerView leaving = std::exchange(app.server_view, {});
        disconnect_all(leaving, app.clock->now());
    }
    if (app.window) app.window->set_cursor_captured(false);
    release_client(app);
}

}  // namespace varlo
