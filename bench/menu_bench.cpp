// One game-menu frame whose screens each draw 200 labels, one console-window
// frame over a full console of 1024 lines, and one frame of the real game
// menu (header, play screen, prompt) with its reveal coming in and the beam
// on a tab, all on a headless toolkit at 1280 x 720 from the frame's start
// to its converted output. Target: 1 ms of CPU each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/output.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/menu/terminal_beam.hpp"
#include "varlo/menu/menu_frame.hpp"

namespace {

using namespace varlo;

// Placeholder screens of 200 labels each.
class LabelScreens final : public MenuScreens {
public:
    LabelScreens() {
        // The 200 strings are built once here, so a timed frame pays for drawing the labels and
        // not for making their text.
        for (int i = 0; i < 200; ++i) labels_.push_back("label " + std::to_string(i));
    }
    void menu_header(ui::UiContext& context, MenuScreen&) override { ui::label(context, "menu header"); }
    void play_screen(ui::UiContext& context, MenuTab&, const std::vector<std::string>&, std::string&,
                     ui::ScreenReveal&, std::vector<std::string>&) override {
        // This loop is the load of BM_GameMenuFrame. Apart from the header's single label, the
        // other overrides draw nothing, so the frame's cost is the menu's own work plus these 200
        // labels.
        for (const std::string& text : labels_) ui::label(context, text);
    }
    void toggle_replay_viewer(ReplayViewer& viewer) override { viewer.open = !viewer.open; }
    std::vector<std::string> replay_viewer_window(ui::UiContext&, ReplayViewer&, const PlayingDemo*) override {
        return {};
    }
    void list_saved_configs(SettingsView&) override {}
    void settings_tab(ui::UiContext&, std::vector<std::string>&, SettingsView&, Console&, const BindsData&) override {}
    void escape_menu(ui::UiContext&, EscapeScreen&) override {}
    ConfigDialogResult config_load_dialog(ui::UiContext&, PendingConfig&) override { return {}; }
    void terminal_beam(ui::UiContext&, MenuScreen&, Instant) override {}
    void draw_overlays(ui::UiContext&, MenuFrame&, Instant) override {}

private:
    std::vector<std::string> labels_;
};

// Owns what a MenuFrame points to, so that it outlives each frame and carries over from one to the
// next. Screens is a holder whose get() returns the MenuScreens to draw with: Labels for the
// placeholders, RealScreens for the client's own.
template <typename Screens>
struct Client {
    Console console{std::filesystem::temp_directory_path()};
    std::string input;
    // Created at the same zero instant at which `now` starts, so times in the menu count from the
    // client's first frame.
    MenuScreen screen = create_menu_screen(Instant{}, "https://backend.test");
    ServerBrowser browser;
    ReplayViewer viewer;
    std::vector<GameCommand> game_commands;
    bool escape_open = false;
    EscapeMenu escape = create_escape_menu(Instant{});
    std::vector<std::string> escape_lines;
    std::optional<PendingConfig> pending;
    std::array<std::uint8_t, 2> target{};
    std::unique_ptr<BrowserLibraryLeaderboard> services = client_browser_library_leaderboard();
    Screens screens;
    ui::UiContext context = ui::UiContext::create();
    Instant now{};

    // Runs one whole frame. Events reach the toolkit for this frame only; a caller that passes
    // none leaves the input as earlier frames set it.
    void frame(bool show_console, std::vector<ui::InputEvent> events = {}) {
        // The clock is simulated: it moves 16 ms a frame however long the frame takes, so what is
        // drawn depends on the number of frames and not on the machine's speed.
        now += std::chrono::milliseconds(16);
        // The fields are given by position, so their order must follow MenuFrame's declaration.
        // With the console shown the screen pointer is null, which keeps the game menu out of the
        // console's measurement.
        MenuFrame menu{show_console, console,      input,       std::nullopt, show_console ? nullptr : &screen,
                       false,        browser,      viewer,      {},           nullptr,
                       std::nullopt, game_commands, escape_open, false,       escape,
                       escape_lines, nullptr,      pending,     nullptr,      {},
                       target,       nullptr};
        MenuParts parts{*services, screens.get()};
        // The step of 0.016 s matches the 16 ms added to `now`; change both together. Drawing has
        // to lie between begin_frame and end_frame.
        context.begin_frame(events, 1280, 720, 1.0f, 0.016f);
        run_menu_frame(context, menu, parts, now);
        benchmark::DoNotOptimize(context.end_frame());
    }
};

struct Labels {
    LabelScreens screens;
    MenuScreens& get() { return screens; }
};
// Holds the screens by pointer because client_menu_screens hands them out behind the MenuScreens
// interface.
struct RealScreens {
    std::unique_ptr<MenuScreens> screens = client_menu_screens();
    MenuScreens& get() { return *screens; }
};

void BM_GameMenuFrame(benchmark::State& state) {
    Client<Labels> client;
    // Five frames outside the timing take the work of the first frames, such as building the font
    // atlas, and leave the clock at 80 ms.
    for (int i = 0; i < 5; ++i) client.frame(false);
    for (auto _ : state) client.frame(false);
}
BENCHMARK(BM_GameMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_ConsoleWindowFrame(benchmark::State& state) {
    Client<Labels> client;
    // All lines are printed before the first frame, so the console's content stays the same
    // through the measurement.
    for (int i = 0; i < 1024; ++i) console_print_str(client.console, "line " + std::to_string(i) + " of the console");
    for (int i = 0; i < 5; ++i) client.frame(true);
    for (auto _ : state) client.frame(true);
}
BENCHMARK(BM_ConsoleWindowFrame)->Unit(benchmark::kMicrosecond);

// The reveal is kept a fifth of a second in, so every frame scrambles.
void BM_GameMenuRevealAndBeamFrame(benchmark::State& state) {
    Client<RealScreens> client;
    for (int i = 0; i < 4; ++i) console_print_str(client.console, "line " + std::to_string(i) + " of the console");
    for (int i = 0; i < 5; ++i) client.frame(false);
    // The tab's place is known only once it has been drawn, so this has to come after the frames
    // above. The name must match a widget the menu records, since the result is used directly.
    const ImVec2 on_tab = ui::find_widget(client.context, "console")->rect.GetCenter();
    // The pointer moves once. The timed frames send no events and count on it resting on the tab.
    client.frame(false, {ui::PointerMoved{on_tab.x, on_tab.y}});
    for (auto _ : state) {
        // Set again before each frame, or the reveal would run out during the loop. frame() then
        // adds its 16 ms, so the header is drawn 216 ms into its reveal.
        client.screen.header_reveal.state.start = client.now - std::chrono::milliseconds(200);
        client.frame(false);
    }
    // Asks at the time of the last frame drawn. Without a beam the numbers would describe a
    // cheaper frame, so the run is reported as an error.
    if (!aim_terminal_beam(client.context, client.now)) state.SkipWithError("no beam was drawn");
}
BENCHMARK(BM_GameMenuRevealAndBeamFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
