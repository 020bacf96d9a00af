#pragma once

// The server app window's state and its start-up apart from the window:
// the version it serves (panel.cfg's pick when installed, else the newest),
// serverapp.cfg read back, the news worker and the listing read started.
// Every worker comes from one set of spawners that tests replace.
// Entry points: ServerInfoState, ServerAppAction, ServerAppSpawners,
// spawners_of_this_build, ServerApp, open_server_app, server_exe_path,
// spawn_server_info_thread.

#include <filesystem>
#include <functional>
#include <memory>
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
#include "varlo-launcher/message_line.hpp"
#include "varlo-launcher/panel_cfg.hpp"
#include "varlo-launcher/server_app/server_child.hpp"
#include "varlo-launcher/server_app/server_info_reader.hpp"
#include "varlo-launcher/server_app/server_settings.hpp"

namespace varlo {

struct InfoReading {};
struct InfoFailed {
    std::string message;
};
struct InfoReady {
    ServerInfo info;
};
using ServerInfoState = std::variant<InfoReading, InfoFailed, InfoReady>;

// What one frame's screen hands back; at most one a frame.
struct StartServer {};
struct StopServer {};
struct RestartServer {};
struct DownloadVersion {
    Release release;
};
struct TypedLine {
    std::string line;
};
using ServerAppAction = std::variant<StartServer, StopServer, RestartServer, DownloadVersion, TypedLine>;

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
    MessageLine status;
    std::string prompt_input;
    std::optional<std::vector<Release>> releases;
    bool servers_unreachable = false;
    ServerInfoState info = InfoReading{};
    ui::RevealState reveal;
    bool restart_pending = false;
    std::optional<Receiver<NewsReply>> news;
    std::optional<Receiver<ServerInfoReply>> info_receiver;
    std::optional<Receiver<DownloadResult>> download_receiver;
    ServerAppSpawners spawners;
    std::unique_ptr<ServerChild> child;  // never null
};

// <launcher folder>/versions/<version>/varlo-ds when that is a regular
// file (links followed); none without a version or such a file.
std::optional<std::filesystem::path> server_exe_path(const ServerApp& app);

// Drops a running read and reads the listing again when the version has its
// server; without one `info` stays reading with no read running.
void spawn_server_info_thread(ServerApp& app);

struct ServerAppStart {
    std::filesystem::path launcher_folder;
    PanelSettings panel;
    std::filesystem::path cfg_path;
    ServerAppSpawners spawners;
    std::unique_ptr<ServerChild> child;
};

// The state at `now` with its workers started.
ServerApp open_server_app(ServerAppStart start, Instant now);

}  // namespace varlo
