#pragma once

// The server app window's state and its start-up apart from the window:
// the version it serves (panel.cfg's pick when installed, else the newest),
// serverapp.cfg read back, the news worker and the listing read started.
// Every worker comes from one set of spawners that tests replace. Its
// dedicated server child reaches the rest of the app through ServerAppHost.
// Entry points: ServerInfoState, ServerAppSpawners, spawners_of_this_build,
// ServerApp, ServerAppHost, open_server_app, app_server_program,
// spawn_server_info_thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/channel.hpp"
#include "platform/instant.hpp"
#include "platform/result.hpp"
#include "ui/reveal.hpp"
#include "varlo-launcher/backend/download_job.hpp"
#include "varlo-launcher/backend/news_worker.hpp"
#include "varlo-launcher/backend/release_list.hpp"
#include "varlo-launcher/panel_cfg.hpp"
#include "varlo-launcher/server_app/server_info_reader.hpp"
#include "varlo-launcher/server_app/server_settings.hpp"
#include "varlo-launcher/server_process/server_app_action.hpp"
#include "varlo-launcher/server_process/server_process.hpp"

namespace varlo {

struct InfoReading {};
struct InfoFailed {
    std::string message;
};
struct InfoReady {
    ServerInfo info;
};
using ServerInfoState = std::variant<InfoReading, InfoFailed, InfoReady>;

struct ServerAppSpawners {
    std::function<Result<Receiver<NewsReply>>()> news;
    std::function<Result<Receiver<ServerInfoReply>>(const std::filesystem::path& server_file)> listing;
    std::function<Result<Receiver<DownloadResult>>(const std::filesystem::path& launcher_folder,
                                                   const Release& release)>
        download;
};

// The real workers over the launcher's backend address.
ServerAppSpawners spawners_of_this_build();

// The reveal of the window's texts: 900 characters a second, running 0.15 s
// ahead, settled within 0.6 s.
inline constexpr float server_app_reveal_rate = 900.0f;
inline constexpr float server_app_reveal_lead = 0.15f;
inline constexpr float server_app_reveal_time = 0.6f;

struct ServerApp {
    std::filesystem::path launcher_folder;
    std::filesystem::path cfg_path;  // serverapp.cfg
    std::optional<std::string> version;  // picked once at the start
    ServerSettings settings;
    ServerSettings saved_settings;  // as last read from or written to the file
    ServerProcess process;  // the child, its log and players, the message line
    std::string prompt_input;
    std::optional<std::vector<Release>> releases;
    bool servers_unreachable = false;
    ServerInfoState info = InfoReading{};
    ui::RevealState reveal;
    std::optional<Receiver<NewsReply>> news;
    std::optional<Receiver<ServerInfoReply>> info_receiver;
    std::optional<Receiver<DownloadResult>> download_receiver;
    ServerAppSpawners spawners;
};

// What the dedicated server child needs of the app: the program, the
// settings written before a start, the reveal restarted at a start and an
// end, and which settings are secrets.
class ServerAppHost final : public ServerProcessHost {
public:
    explicit ServerAppHost(ServerApp& app) : app_(app) {}
    std::optional<std::filesystem::path> server_program() override;
    Status write_server_settings() override;
    void server_state_changed(Instant now) override;
    bool is_secret_setting(std::string_view name) const override;

private:
    ServerApp& app_;
};

// The version's varlo-ds when it is there (server_exe_path).
std::optional<std::filesystem::path> app_server_program(const ServerApp& app);

// Drops a running read and reads the listing again when the version has its
// server; without one `info` stays reading with no read running.
void spawn_server_info_thread(ServerApp& app);

struct ServerAppStart {
    std::filesystem::path launcher_folder;
    PanelSettings panel;
    std::filesystem::path cfg_path;
    ServerAppSpawners spawners;
};

// The state at `now` with its workers started.
ServerApp open_server_app(ServerAppStart start, Instant now);

}  // namespace varlo
