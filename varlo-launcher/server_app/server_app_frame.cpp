/*
 * Advances the server app by one frame: it collects what the workers have sent, lets the child do
 * its work, saves changed settings, draws the screen and carries out the action that comes back.
 * Worker results are polled with try_receive, and an empty answer leaves the state alone until a
 * later frame. Buttons and typed commands meet in the same start_server call, and messages for the
 * user go into the process status.
 */
#include "varlo-launcher/server_app/server_app_frame.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "varlo-launcher/server_app/server_app_screen.hpp"
#include "varlo-launcher/server_app/serverapp_cfg.hpp"
#include "varlo-launcher/window/megabytes.hpp"

namespace varlo {

namespace {

// Takes the listing's single reply. The outer optional says whether it has arrived, the Result
// inside whether the read succeeded.
void take_listing(ServerApp& app) {
    if (!app.info_receiver) return;
    std::optional<ServerInfoReply> reply = app.info_receiver->try_receive();
    if (!reply) return;
    app.info_receiver.reset();
    if (!*reply) {
        app.info = InfoFailed{std::move(reply->error())};
        return;
    }
    // With no map chosen yet, the first listed one is filled in. The settings then differ from
    // their saved copy, so save_changed_settings writes them later in the same frame.
    if (app.settings.map.empty() && !(*reply)->maps.empty()) app.settings.map = (*reply)->maps.front();
    app.info = InfoReady{std::move(**reply)};
}

void take_news(ServerApp& app) {
    if (!app.news) return;
    // Empties the channel in one go. The receiver is kept, unlike those of the listing and the
    // download, as more than one reply may come; a later release list replaces the earlier.
    while (std::optional<NewsReply> reply = app.news->try_receive()) {
        if (auto* releases = std::get_if<NewsReply::Releases>(&reply->value)) {
            app.releases = std::move(releases->list);
        } else if (std::holds_alternative<NewsReply::BackendUnreachable>(reply->value)) {
            app.servers_unreachable = true;
        }
    }
}

void take_download(ServerApp& app) {
    if (!app.download_receiver) return;
    std::optional<DownloadResult> result = app.download_receiver->try_receive();
    if (!result) return;
    // The receiver doubles as the "download running" mark: start_download refuses while it is set,
    // and the screen's facts report it.
    app.download_receiver.reset();
    if (const auto* installed = std::get_if<DownloadResult::Installed>(&result->value)) {
        if (app_server_program(app)) {
            spawn_server_info_thread(app);
            app.process.status = {fmt::format("installed {} with its varlo-ds", installed->version), false};
        } else {
            app.process.status = {no_server_download_text(installed->version), true};
        }
    } else if (const auto* failed = std::get_if<DownloadResult::Failed>(&result->value)) {
        app.process.status = {failed->text, true};
    }
}

void save_changed_settings(ServerApp& app) {
    if (app.settings == app.saved_settings) return;
    if (Status written = write_serverapp_cfg(app.settings, app.cfg_path); !written)
        app.process.status = {written.error(), true};
    // A failed write waits for the next change rather than repeating.
    app.saved_settings = app.settings;
}

void start_download(ServerApp& app, const Release& release) {
    // One download at a time; a second request leaves the running one and its message untouched.
    if (app.download_receiver) return;
    // Set before the worker starts, so a failed start replaces the announcement with its error.
    app.process.status = {download_announcement(release), false};
    Result<Receiver<DownloadResult>> started = app.spawners.download(app.launcher_folder, release);
    if (!started) {
        app.process.status = {started.error(), true};
        return;
    }
    app.download_receiver.emplace(std::move(*started));
}

}  // namespace

std::string no_server_download_text(std::string_view version) {
    return fmt::format(
        "version {} on the varlo servers has no varlo-ds yet (made before it was added): build it and install it "
        "with varlo-launcher --install <build folder>",
        version);
}

std::string download_announcement(const Release& release) {
    return fmt::format("downloading {} ({} mb)...", release.version, megabytes_text(release.bytes));
}

FrameEnd handle_typed_line(ServerApp& app, std::string_view line, Instant now) {
    const std::string_view trimmed = trim_white_space(line);
    // While a child exists every line goes to it, so "quit" or "start" typed then is the server's
    // to interpret and doesn't close the window.
    if (app.process.child) {
        send_console_line(app.process, trimmed);
        return FrameEnd::go_on;
    }
    if (trimmed == "?" || trimmed == "help") {
        app.process.status = {std::string(server_help_text), false};
    } else if (trimmed == "quit" || trimmed == "exit") {
        return FrameEnd::close;
    } else if (trimmed == "start") {
        // The host holds nothing but a reference to the app, so a new one for each call loses no
        // state.
        ServerAppHost host(app);
        start_server(app.process, host, now);
    } else {
        app.process.status = {fmt::format("unknown command \"{}\" (type help)", trimmed), true};
    }
    return FrameEnd::go_on;
}

FrameEnd server_app_frame(ui::UiContext& context, ServerApp& app, const FrameInput& input) {
    if (input.close_requested) return FrameEnd::close;
    const Instant now = input.now;
    take_listing(app);
    take_news(app);
    take_download(app);
    if (app.process.child) {
        ServerAppHost host(app);
        update_server_process(app.process, host, now);
    }
    // Runs after the replies, to catch a map filled in by the listing, and before the screen, so
    // an edit made in the form is picked up by the next frame that gets here.
    save_changed_settings(app);

    std::optional<ServerAppAction> action = server_app_screen(context, app, now);
    if (!action) return FrameEnd::go_on;
    return apply_server_app_action(app, *action, now);
}

// Carries out one action. Only a typed line can end the window; the other actions go on to the
// next frame.
FrameEnd apply_server_app_action(ServerApp& app, const ServerAppAction& action, Instant now) {
    if (std::holds_alternative<StartServer>(action)) {
        ServerAppHost host(app);
        start_server(app.process, host, now);
    } else if (std::holds_alternative<StopServer>(action)) {
        stop_server(app.process, now);
    } else if (std::holds_alternative<RestartServer>(action)) {
        restart_server(app.process, now);
    } else if (const auto* download = std::get_if<DownloadVersion>(&action)) {
        start_download(app, download->release);
    } else if (const auto* typed = std::get_if<TypedLine>(&action)) {
        return handle_typed_line(app, typed->line, now);
    }
    return FrameEnd::go_on;
}

}  // namespace varlo
