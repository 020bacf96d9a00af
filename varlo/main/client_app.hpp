#pragma once

// The whole state of the client program, owned by its main function for the
// life of the program: what start-up builds and the frame loop runs on.
// Members are declared so that they are released in the right order by
// default (the renderer before its window, the sound output before the
// mixer). Entry point: ClientApp.

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/output.hpp"
#include "audio/sound_file.hpp"
#include "common/command_buffer.hpp"
#include "common/console.hpp"
#include "common/game_files.hpp"
#include "platform/instant.hpp"
#include "platform/loop_clock.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_state.hpp"
#include "ui/toolkit.hpp"
#include "varlo/binds/binds.hpp"
#include "varlo/main/client_cvars.hpp"
#include "varlo/main/launch_options.hpp"
#include "varlo/seams/account.hpp"
#include "varlo/seams/browser.hpp"
#include "varlo/seams/client_play.hpp"
#include "varlo/seams/menus.hpp"
#include "varlo/seams/window_renderer.hpp"

namespace varlo {

// The game commands waiting for the frame's game-command step, in order.
using GameCommandQueue = std::deque<GameCommand>;

inline constexpr std::size_t frame_history_capacity = 1000;

struct ClientApp {
    explicit ClientApp(Console console_) : console(std::move(console_)) {}
    ClientApp(const ClientApp&) = delete;
    ClientApp& operator=(const ClientApp&) = delete;
    // The "account" thread ends once its request channel is closed.
    ~ClientApp() { account.requests.close(); }

    LoopClock* clock = nullptr;
    Console console;
    ClientCvars cvars{};
    LaunchOptions launch;

    std::unique_ptr<ClientPlay> play;
    std::unique_ptr<ClientWindow> window;
    std::unique_ptr<ClientRenderer> renderer;
    std::optional<ui::UiContext> ui;
    ConsoleWindow console_window;

    GameCvars game_cvars{};
    std::optional<GameState> game;
    GameFiles game_files;
    std::vector<PlayerModel> player_models;
    std::optional<WeaponModel> knife_model;
    std::optional<WeaponModel> lightning_model;
    std::string lightning_model_name = "lightning";

    std::shared_ptr<audio::SharedMixer> mixer;
    std::optional<audio::AudioOutput> audio_output;
    audio::SoundCache sound_cache;

    float view_yaw = 0;
    float view_pitch = 0;

    GameCommandQueue commands;
    bool replays_mode = false;
    bool show_game_first = false;
    std::string window_title;
    Binds binds;

    AccountLink account;
    ServerBrowser browser;
    DemoListing demo_listing;

    bool local_game_running = false;
    std::vector<std::string> known_maps{"square"};
    std::vector<std::chrono::nanoseconds> frame_history;
    Instant started_at{};  // the end of start-up: the first frame's previous start
};

}  // namespace varlo
