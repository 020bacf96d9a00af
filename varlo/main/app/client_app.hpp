#pragma once

// The whole state of the client program, owned by its main function for the
// life of the program: what start-up builds and the frame loop runs on.
// Members are declared so that they are released in the right order by
// default (the renderer before its window, the sound output before the
// mixer). The records of the frame's steps it holds by value live in the
// records/ part of each step's folder, so that the steps build on this
// record and it on their records only. Entry point: ClientApp.

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/output.hpp"
#include "audio/sound_file.hpp"
#include "common/command_buffer.hpp"
#include "common/console.hpp"
#include "common/game_files.hpp"
#include "game/game_rules.hpp"
#include "game/move_records.hpp"
#include "platform/child_process.hpp"
#include "platform/instant.hpp"
#include "platform/loop_clock.hpp"
#include "platform/sdl/window_state.hpp"
#include "server/sim/body.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_state.hpp"
#include "ui/fonts.hpp"
#include "ui/toolkit.hpp"
#include "varlo/binds/binds.hpp"
#include "varlo/browser/server_browser.hpp"
#include "varlo/configs/config_lines.hpp"
#include "varlo/console_ui/console_keys.hpp"
#include "varlo/demo/demo_list.hpp"
#include "varlo/demo/demo_state.hpp"
#include "varlo/feedback/frag_feed.hpp"
#include "varlo/hud/records/hud_records.hpp"
#include "varlo/hud/records/hud_state.hpp"
#include "varlo/interpolation/records/interpolation_records.hpp"
#include "varlo/local_game/records/local_game_records.hpp"
#include "varlo/main/app/client_cvars.hpp"
#include "varlo/main/app/frame_timing.hpp"
#include "varlo/main/app/launch_options.hpp"
#include "varlo/menu/menu_frame.hpp"
#include "varlo/menu/menu_records.hpp"
#include "varlo/menu/menu_services.hpp"
#include "varlo/menu/overlay_view.hpp"
#include "varlo/online/records/online_records.hpp"
#include "varlo/online/records/server_view.hpp"
#include "varlo/players/model_list.hpp"
#include "varlo/players/weapon_model_loader.hpp"
#include "varlo/seams/account.hpp"
#include "varlo/seams/scoreboard_pointer.hpp"
#include "varlo/seams/window_renderer.hpp"
#include "varlo/view/records/view_records.hpp"

namespace varlo {

// The game commands waiting for the frame's game-command step, in order.
using GameCommandQueue = std::deque<GameCommand>;

// The eight actions a held key drives, in the frame command's order.
struct HeldActions {
    bool forward = false;
    bool back = false;
    bool moveleft = false;
    bool moveright = false;
    bool moveup = false;
    bool movedown = false;
    bool attack = false;
    bool attack2 = false;
    bool operator==(const HeldActions&) const = default;
};

// What the frame's UI step leaves for its paint step: the UI's meshes and
// texture changes at its scale, and the menu sound slots it asked for.
struct UiPaintJob {
    std::vector<UiClippedPrimitive> primitives;
    std::vector<UiClippedPrimitive> unglowed_primitives;  // painted after the post pass
    UiTextureChanges textures;
    float pixels_per_point = 1.0f;
    std::vector<std::string_view> sound_slots;  // slot labels, in request order
};

// A version of the client started to show a demo, until it takes over.
struct HandedOverProcess {
    ChildProcess process;
    Instant started{};
};

// Raw mouse motion summed per device for the once-per-second log.
struct MouseSums {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::uint64_t packets = 0;
};

// The eye's drop after a step up, decaying over 0.2 s.
struct StepSmoothing {
    float offset = 0;  // 0 to 32 units
    std::optional<Instant> last_step_up;
    float previous_z = 0;
    float previous_ms_since_step_up = 0;
};

// The one toolkit frame of the menus and overlays; tests put their own in
// its place.
using MenuFrameRunner = std::function<void(ui::UiContext& context, MenuFrame& frame, MenuParts& parts, Instant now)>;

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

    std::unique_ptr<ClientWindow> window;
    std::unique_ptr<ClientRenderer> renderer;
    std::optional<ui::UiContext> ui;

    GameCvars game_cvars{};
    std::optional<GameState> game;
    GameFiles game_files;
    PlayerModelList player_models;
    std::optional<WeaponModel> knife_model;
    std::optional<WeaponModel> lightning_model;

    std::shared_ptr<AudioDevices> audio_devices;  // the output's and the microphone's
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
    Instant started_at{};  // the end of start-up: the first frame's previous start

    // The frame loop's own state.
    ServerView server_view;
    std::optional<Instant> connect_started;
    bool awaiting_join_ticket = false;  // a PendingJoin waits for its ticket
    bool leaderboard_wanted = false;
    std::string menu_backend;  // cl_backend as the menu last opened with it
    bool game_menu_shown = false;
    bool game_menu_shown_before = false;
    bool window_focused = true;
    DisplayStep display;  // the window's look as last applied
    Instant frame_start{};
    Instant previous_frame_start{};
    std::chrono::nanoseconds frame_dt{0};
    std::chrono::nanoseconds frame_step{0};
    FrameHistory frame_history;
    std::uint64_t frame_number = 0;
    std::uint32_t frames_this_second = 0;
    Instant second_mark{};
    std::string saved_config_text;
    // The reason the last save of config.cfg failed, printed once until it
    // changes or a save succeeds (a read-only folder fails every second).
    std::optional<std::string> config_save_error;
    // config.cfg could not be read whole at start-up and could not be kept
    // aside either: it is never written over, so nothing of it is lost.
    bool config_save_blocked = false;
    float cpu_ms = 0;
    bool window_shown = false;
    bool post_glow = false;
    std::optional<std::string> capture_request;
    std::vector<GoneBody> gone_bodies;
    std::optional<HandedOverProcess> handed_over;
    std::map<std::uint64_t, MouseSums> mouse_sums;
    WindowState frame_input;

    // Commands' flags.
    HeldActions held;
    bool scoreboard = false;
    bool push_to_talk = false;
    bool lookat_request = false;
    std::optional<std::string> chat_line;
    bool third_person = false;  // watch the followed player from behind

    // Joining servers and what their texts left for the client's whole run.
    std::optional<PendingJoin> pending_join;
    std::optional<PreparedConnect> prepared_connect;
    bool signed_in = false;
    std::deque<ChatEntry> chat_log;      // oldest first
    FragFeed frag_feed;
    std::vector<std::string> mute_list;  // lower-cased names, no repeats
    DemoState recorder;
    Situation situation;
    std::vector<OfflineBot> offline_bots;

    // The local game's ticks and what the practice commands keep.
    LocalTicks local_ticks;
    std::uint32_t practice_damage_baseline = 0;  // the local player's damage when the first offline bot came
    std::optional<std::string> mode_config_ran;  // the preset whose config `map` ran last
    // A renderer failure inside a handler: the frame ends the client with it.
    std::optional<std::string> renderer_failure;
    MapSurfaces surfaces;

    // The input routing's and the menu hand-off's state.
    MenuFrameRunner menu_frame = run_menu_frame;
    ConsoleKeys console_keys;  // the console's open flag, input line and history cursor
    std::optional<MenuScreen> menu_screen;  // made in the first UI frame, kept for the run
    std::optional<EscapeMenu> escape_menu;  // likewise
    bool escape_menu_open = false;
    ReplayViewer replay_viewer;
    std::optional<PendingConfig> pending_config;
    std::array<std::uint8_t, 2> player_menu_target{};  // open flag, client number
    PlayerMenuState player_menu_state;
    std::unique_ptr<BrowserLibraryLeaderboard> browser_library_leaderboard = client_browser_library_leaderboard();
    std::unique_ptr<MenuScreens> menu_screens = client_menu_screens();
    ScoreboardPointer scoreboard_pointer;
    bool input_active = false;
    bool input_active_before = false;
    bool cursor_captured = false;
    bool wheel_jump = false;
    std::optional<ui::AppliedFont> font_memory;  // none until the first frame installs
    std::optional<unsigned> pointed_widget;      // the clickable widget under the pointer, for its sound
    UiPaintJob ui_paint;

    // What the overlays draw, and the records it is made from.
    HudState hud;
    HudMemory hud_memory;
    std::map<std::uint8_t, std::optional<Instant>> voice_arrivals;  // by client number
    std::optional<Instant> last_denied_hit;
    VoiceChat voice;
    bool microphone_running = false;
    float microphone_level = 0;

    // The local player's view of this frame.
    double interpolation_delay_ms = 0;  // how far behind the server clock other players are drawn
    std::uint8_t weapon_choice = 0;     // the weapon the player's commands ask for
    MoveState local_view;
    StepSmoothing step_smoothing;
    bool game_view = false;
    std::pair<std::string, std::string> lightning_model_pair{"lightning", ""};
    GameRules frame_rules{};
    std::array<float, 4> gun_settings{};  // cg_muzzleflash, cg_gunx, cg_guny, cg_gunz

    // Drawing the frame: the other and drawn players, their models, the
    // cameras (the shadow image's texture is the map surfaces').
    ViewedPlayers viewed_players;
    FrameModels frame_models;
    CameraViews cameras;
    PreviewState preview;                 // the library's model preview
    FeedbackSounds feedback_sounds;       // the sounds made up from the frame's changes
    LightningBeams beams;                 // predicted hits, denials and sparks
    DamageNumbers damage_numbers;         // the hit feedback's numbers and last hit
    TargetLabels target_labels;           // the crosshair label as last refreshed
};

}  // namespace varlo
