/*
 * Drives the launcher window from frame to frame. Workers answer through receivers held in the
 * LauncherWindow; their replies are polled in each frame and stored in its fields, from which the
 * panels draw. The panels hand back at most one action, the dispatcher turns a prompt line into an
 * action or a reply, and carry_out runs what is left. Outcomes go to the message line, and
 * FrameEnd::close is passed up when the window should end. open_launcher_state has to fill the
 * state before the first launcher_frame.
 */
#include "varlo-launcher/window/launcher_frame.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/version_tag.hpp"
#include "varlo-launcher/fatal_error.hpp"
#include "varlo-launcher/self_update.hpp"
#include "varlo-launcher/start_game.hpp"
#include "varlo-launcher/versions/installed_versions.hpp"
#include "varlo-launcher/versions/launcher_folder_names.hpp"
#include "varlo-launcher/window/launcher_panels.hpp"
#include "varlo-launcher/window/megabytes.hpp"
#include "varlo-launcher/window/prompt_dispatcher.hpp"

namespace varlo {

namespace {

using Kinds = LauncherActionKinds;

template <typename T>
Receiver<T> started_or_fatal(Result<Receiver<T>> receiver) {
    if (!receiver) fatal_error(fmt::format("can't start a worker thread: {}", receiver.error()));
    return std::move(*receiver);
}

bool is_installed(const LauncherWindow& window, std::string_view version) {
    return std::find(window.installed.begin(), window.installed.end(), version) != window.installed.end();
}

// Takes at most one account state a frame, so several waiting states show in successive frames.
// News replies are drained in one go, because each kind fills a field of its own. Nothing here
// clears backend_unreachable; check_for_updates does.
void take_worker_replies(LauncherWindow& window) {
    if (window.account_replies) {
        if (std::optional<AccountState> state = window.account_replies->try_receive())
            window.account = std::move(*state);
    }
    if (!window.news_replies) return;
    while (std::optional<NewsReply> reply = window.news_replies->try_receive()) {
        std::visit(
            [&](auto& kind) {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, NewsReplyKinds::News>) window.news = std::move(kind.text);
                if constexpr (std::is_same_v<Kind, NewsReplyKinds::Releases>) window.releases = std::move(kind.list);
                if constexpr (std::is_same_v<Kind, NewsReplyKinds::BackendUnreachable>)
                    window.backend_unreachable = true;
            },
            reply->value);
    }
}

// Relies on check_for_updates having emptied `releases` and backend_unreachable, so what stands in
// them now came from the new worker. A list that arrived counts even when backend_unreachable is
// set too.
void answer_update_check(LauncherWindow& window) {
    if (!window.update_check_pending) return;
    if (!window.releases && !window.backend_unreachable) return;  // still waiting
    window.update_check_pending = false;
    if (!window.releases) {
        window.message = {"can't check for updates: varlo servers not reachable", true};
    } else if (window.releases->empty()) {
        window.message = {"no versions on the server yet", false};
    } else if (const Release& first = window.releases->front(); is_installed(window, first.version)) {
        window.message = {fmt::format("up to date ({})", first.version), false};
    } else {
        // `first` from the if above is still in scope. Install holds its own copy of the release,
        // so the action stays valid if the list is replaced before it is carried out.
        window.pending_action = Kinds::Install{first};
    }
}

// Ends what install() began. `installing` and `download` are reset before the result is looked at,
// so a failed download also leaves the window ready for another one.
void take_download_result(LauncherWindow& window, const LauncherServices& services) {
    if (!window.download) return;
    std::optional<DownloadResult> result = window.download->try_receive();
    if (!result) return;
    window.installing.reset();
    window.download.reset();
    if (const auto* failed = std::get_if<DownloadResultKinds::Failed>(&result->value)) {
        window.message = {failed->text, true};
        return;
    }
    const std::string version = std::get<DownloadResultKinds::Installed>(result->value).version;
    window.installed = installed_versions(window.launcher_folder);
    // Keeps a program that a self-update has just started from updating and restarting again.
    if (!services.launcher_updated) {
        const SelfUpdateResult update = self_update_launcher(window.launcher_folder, version_tag);
        if (const auto* updated = std::get_if<LauncherUpdated>(&update)) {
            // The new choice is written before the restart, so it is in panel.cfg by the time the
            // new launcher runs. Should restart_updated return, the frame simply goes on.
            window.settings.picked_version = updated->version;
            write_panel_cfg(window.settings);
            services.restart_updated(window.launcher_folder, updated->version);
        }
    }
    // With 1.5 and 1.4 listed, installing 1.5 picks it, while after installing 1.4 this step
    // leaves picked_version alone.
    if (window.releases && !window.releases->empty() && window.releases->front().version == version)
        window.settings.picked_version = version;
    window.message = {fmt::format("installed {}", version), false};
}

// While a start is being watched, further launches are dropped, so two clients are not started
// side by side. After an error game_start stays empty and the user can try again.
void launch(LauncherWindow& window, LaunchTarget target, Instant now, const LauncherServices& services) {
    if (window.game_start) return;
    Result<StartedClient> started = start_game(window.launcher_folder, window.settings, target, services.window_rect());
    if (!started) {
        window.message = {started.error(), true};
        return;
    }
    write_panel_cfg(window.settings);
    window.message = {"starting...", false};
    window.game_start = GameStart{std::move(started->process), now};
}

void open_server_app(LauncherWindow& window, const LauncherServices& services) {
    // Written before the other process starts, so panel.cfg already holds this window's current
    // choices when it runs.
    write_panel_cfg(window.settings);
    if (Status opened = services.open_server_app(window.launcher_folder); !opened) {
        window.message = {fmt::format("can't open the server app: {}", opened.error()), true};
        return;
    }
    window.message = {"opened the server app", false};
}

void make_shortcut(LauncherWindow& window, LaunchTarget target, const LauncherServices& services) {
    Result<std::string> made = services.make_shortcut(window.launcher_file, target);
    if (!made) {
        window.message = {made.error(), true};
        return;
    }
    window.message = {fmt::format("made the desktop shortcut \"{}\"", *made), false};
}

void install(LauncherWindow& window, const Release& release, const LauncherServices& services) {
    // One download at a time: `installing` stays set until take_download_result has the result,
    // and requests made meanwhile are dropped.
    if (window.installing) return;
    window.message = {fmt::format("downloading {} ({} mb)...", release.version, megabytes_text(release.bytes)), false};
    window.installing = release.version;
    window.download = started_or_fatal(services.spawn_download(window.launcher_folder, release));
}

void check_for_updates(LauncherWindow& window, const LauncherServices& services) {
    if (window.update_check_pending) return;
    if (window.installing) {
        window.update_check_pending = false;
        return;
    }
    // Emptied so that answer_update_check can tell the new answer from the last one. The news text
    // is kept and stays on screen until another arrives.
    window.releases.reset();
    window.backend_unreachable = false;
    // The old worker's replies are lost with its receiving end.
    window.news_replies = started_or_fatal(services.spawn_news());
    window.message = {"checking for updates...", false};
    window.update_check_pending = true;
}

FrameEnd quit(LauncherWindow& window) {
    write_panel_cfg(window.settings);
    return FrameEnd::close;
}

FrameEnd carry_out(LauncherWindow& window, const LauncherAction& action, Instant now,
                   const LauncherServices& services) {
    FrameEnd end = FrameEnd::go_on;
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, Kinds::Launch>) launch(window, kind.target, now, services);
            if constexpr (std::is_same_v<Kind, Kinds::OpenServerApp>) open_server_app(window, services);
            if constexpr (std::is_same_v<Kind, Kinds::MakeShortcut>) make_shortcut(window, kind.target, services);
            if constexpr (std::is_same_v<Kind, Kinds::Install>) install(window, kind.release, services);
            if constexpr (std::is_same_v<Kind, Kinds::CheckForUpdates>) check_for_updates(window, services);
            if constexpr (std::is_same_v<Kind, Kinds::Quit>) end = quit(window);
            // A Command was read by the dispatcher before.
        },
        action.value);
    return end;
}

// The dispatcher's reading of a prompt line: an action, with the message
// line emptied, or a reply.
std::optional<LauncherAction> dispatched(LauncherWindow& window, std::optional<LauncherAction> action) {
    if (!action) return action;
    const auto* command = std::get_if<Kinds::Command>(&action->value);
    if (command == nullptr) return action;
    DispatchOutcome outcome = dispatch_command(command->text, window.settings, window.installed);
    if (auto* reply = std::get_if<MessageLine>(&outcome)) {
        window.message = std::move(*reply);
        return std::nullopt;
    }
    window.message = {};
    return std::get<LauncherAction>(std::move(outcome));
}

// The cast compares the PanelChoices part alone, leaving out `saved` itself. With no saved copy
// there is nothing to compare, so it writes.
void save_changed_settings(LauncherWindow& window) {
    if (window.settings.saved && *window.settings.saved == static_cast<const PanelChoices&>(window.settings)) return;
    write_panel_cfg(window.settings);
}

FrameEnd watch_game_start(LauncherWindow& window, Instant now, const LauncherServices& services) {
    if (!window.game_start) return FrameEnd::go_on;
    GameStart& start = *window.game_start;
    if (services.shows_window(start.process.pid())) return FrameEnd::close;
    // Two layers: the poll itself can fail, and a good poll can find no exit code yet. Both cases
    // fall through to the time limit, so `**ended` is read only when a code is there.
    if (Result<std::optional<int>> ended = start.process.poll_exit(); ended && *ended) {
        window.message = {fmt::format("the game closed while starting (exit code: {})", **ended), true};
        // Destroys what `start` refers to, so the function returns without using it again. It also
        // lets launch() start the game anew.
        window.game_start.reset();
        return FrameEnd::go_on;
    }
    if (time_since(now, start.started) > game_start_limit) return FrameEnd::close;
    return FrameEnd::go_on;
}

}  // namespace

LauncherWindow open_launcher_state(const std::filesystem::path& launcher_folder, PanelSettings settings,
                                   MessageLine start_line, Instant start, const LauncherServices& services) {
    LauncherWindow window;
    window.launcher_folder = launcher_folder;
    window.settings = std::move(settings);
    window.message = std::move(start_line);
    window.reveal = launcher_reveal(start);
    window.start = start;
    window.account_replies = started_or_fatal(services.spawn_account());
    window.installed = installed_versions(launcher_folder);
    window.news_replies = started_or_fatal(services.spawn_news());
    window.launcher_file = launcher_folder / launcher_names::launcher;
    return window;
}

FrameEnd launcher_frame(ui::UiContext& context, LauncherWindow& window, const FrameInput& input,
                        const LauncherServices& services) {
    if (input.close_requested) return quit(window);
    take_worker_replies(window);
    answer_update_check(window);
    take_download_result(window, services);
    ui::update_reveal(window.reveal, input.now);
    std::optional<LauncherAction> action = dispatched(window, launcher_panels(context, window));
    // The user's own action goes first. A pending one then stays in the window for a later frame
    // that has none; std::exchange empties it, so it runs once.
    if (!action) action = std::exchange(window.pending_action, std::nullopt);
    // Closing here skips the save below, which quit has already done.
    if (action && carry_out(window, *action, input.now, services) == FrameEnd::close) return FrameEnd::close;
    save_changed_settings(window);
    return watch_game_start(window, input.now, services);
}

}  // namespace varlo
