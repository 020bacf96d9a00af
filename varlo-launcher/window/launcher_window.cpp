/*
 * Joins launcher_frame to the running program: it opens the session, makes the services from it,
 * builds the window's state from the session's start instant and then hands the loop a function
 * that draws one frame. The services refer to the session, and the frame function refers to the
 * state and the services, so all of them stay in one function until the loop returns.
 */
#include "varlo-launcher/window/launcher_window.hpp"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/sdl/window.hpp"
#include "varlo-launcher/backend/launcher_backend.hpp"
#include "varlo-launcher/desktop_shortcuts.hpp"
#include "varlo-launcher/start_game.hpp"
#include "varlo-launcher/versions/launcher_folder_names.hpp"
#include "varlo-launcher/window/launcher_frame.hpp"

namespace varlo {

namespace {

// An unset variable gives nothing, while one that is set but empty still gives a value, the empty
// string.
std::optional<std::string> launcher_updated_variable() {
    const char* value = std::getenv("VARLO_LAUNCHER_UPDATED");
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Status start_server_app(const std::filesystem::path& launcher_folder) {
    const std::filesystem::path launcher = launcher_folder / launcher_names::launcher;
    const std::vector<std::string> arguments{"--server"};
    // Only a failure's text goes back to the caller; the number a successful start gives is
    // dropped.
    if (Result<std::uint32_t> started = start_unwatched_program(launcher.string(), arguments); !started)
        return failure(started.error());
    return {};
}

}  // namespace

// The session must outlive the returned services, because window_rect keeps a reference to it. The
// backend address is fetched once and copied into the three spawners, so they all use the same
// one.
LauncherServices program_launcher_services(const WindowSession& session) {
    const std::string backend = launcher_backend_address();
    return LauncherServices{
        .spawn_account = [backend] { return spawn_account_thread(backend); },
        .spawn_news = [backend] { return spawn_news_thread(backend); },
        .spawn_download =
            [backend](const std::filesystem::path& launcher_folder, const Release& release) {
                return spawn_download_thread(launcher_folder, backend, release);
            },
        .shows_window = [](std::uint32_t pid) { return process_has_visible_window(pid); },
        .window_rect = [&session] { return session.outer_rect(); },
        .make_shortcut = [](const std::filesystem::path& launcher_file,
                            LaunchTarget target) { return make_target_shortcut(launcher_file, target); },
        .open_server_app = &start_server_app,
        .restart_updated = [](const std::filesystem::path& launcher_folder,
                              std::string_view version) { restart_updated_launcher(launcher_folder, {}, version); },
        .launcher_updated = launcher_updated_variable(),
    };
}

Status run_launcher_window(LauncherWindowStart start) {
    Result<std::unique_ptr<WindowSession>> session =
        WindowSession::open({launcher_title(), launcher_window_width, launcher_window_height});
    if (!session) return failure(session.error());
    const LauncherServices services = program_launcher_services(**session);
    LauncherWindow window = open_launcher_state(start.launcher_folder, std::move(start.settings),
                                                std::move(start.start_line), (*session)->start(), services);
    // The last function tells the capture rule whether the account line is still Connecting; it
    // reads the live state, so the answer changes once a reply has been stored.
    return (*session)->run([&](ui::UiContext& context,
                               const FrameInput& input) { return launcher_frame(context, window, input, services); },
                           start.capture,
                           [&] { return std::holds_alternative<AccountStateKinds::Connecting>(window.account.value); });
}

}  // namespace varlo
