/*
 * Builds the server app's state and starts its workers through the spawners held in that state. A
 * started worker leaves a receiver in the app, which the frame code polls later; a failed start is
 * recorded in the state instead. The host class below gives the server child access to the same
 * app by reference.
 */
#include "varlo-launcher/server_app/server_app.hpp"

#include <system_error>

#include "varlo-launcher/backend/launcher_backend.hpp"
#include "varlo-launcher/server_app/serverapp_cfg.hpp"
#include "varlo-launcher/server_app/settings_form.hpp"
#include "varlo-launcher/versions/installed_versions.hpp"

namespace varlo {

ServerAppSpawners spawners_of_this_build() {
    return {
        .news = [] { return spawn_news_thread(launcher_backend_address()); },
        .listing = [](const std::filesystem::path& server_file) { return spawn_server_info_reader(server_file); },
        .download =
            [](const std::filesystem::path& launcher_folder, const Release& release) {
                return spawn_download_thread(launcher_folder, launcher_backend_address(), release);
            },
    };
}

std::optional<std::filesystem::path> app_server_program(const ServerApp& app) {
    return server_exe_path(app.launcher_folder, app.version);
}

std::optional<std::filesystem::path> ServerAppHost::server_program() { return app_server_program(app_); }

Status ServerAppHost::write_server_settings() {
    if (Status written = write_serverapp_cfg(app_.settings, app_.cfg_path); !written) return written;
    // Reached only after a successful write; the frame's comparison of the two copies then finds
    // nothing left to save.
    app_.saved_settings = app_.settings;
    return {};
}

void ServerAppHost::server_state_changed(Instant now) { app_.reveal.start = now; }

// The varlo:: is needed: without it the name would find this member again and call itself without
// end.
bool ServerAppHost::is_secret_setting(std::string_view name) const { return varlo::is_secret_setting(name); }

void spawn_server_info_thread(ServerApp& app) {
    app.info = InfoReading{};
    // Dropping the old receiver first means that a reply of an earlier read can't be taken for the
    // new one's.
    app.info_receiver.reset();
    const std::optional<std::filesystem::path> program = app_server_program(app);
    if (!program) return;
    Result<Receiver<ServerInfoReply>> reading = app.spawners.listing(*program);
    if (!reading) {
        app.info = InfoFailed{reading.error()};
        return;
    }
    app.info_receiver.emplace(std::move(*reading));
}

ServerApp open_server_app(ServerAppStart start, Instant now) {
    ServerApp app;
    app.launcher_folder = std::move(start.launcher_folder);
    app.cfg_path = std::move(start.cfg_path);
    app.spawners = std::move(start.spawners);
    // Uses the app's folder, since the one in `start` has been moved from by now.
    app.version = find_picked_version(start.panel, installed_versions(app.launcher_folder));
    app.settings = load_serverapp_cfg(app.cfg_path);
    app.saved_settings = app.settings;
    if (Result<Receiver<NewsReply>> news = app.spawners.news()) {
        app.news.emplace(std::move(*news));
    } else {
        // No worker means no answer will come: the same as no backend.
        app.servers_unreachable = true;
    }
    app.reveal.start = now;
    app.reveal.rate = server_app_reveal_rate;
    app.reveal.lead = server_app_reveal_lead;
    app.reveal.duration = server_app_reveal_time;
    // Comes after the version, folder and spawners are set, because it looks up the program and
    // starts the read with them.
    spawn_server_info_thread(app);
    return app;
}

}  // namespace varlo
