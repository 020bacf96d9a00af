// One settings-screen frame over every cvar the client registers at
// start-up (its own vocabulary and the local game's cvars), the parts and
// rows rebuilt as every frame does, on a headless toolkit at 1280 x 720
// from the frame's start to its converted output; once with no search and
// once searching "fov" (the marked rows). Target: 1 ms of CPU.
#include <benchmark/benchmark.h>

#include <chrono>

#include "common/cvar.hpp"
#include "server/sim/game_cvars.hpp"
#include "ui/toolkit.hpp"
#include "varlo/main/client_commands.hpp"
#include "varlo/settings/screen/settings_screen.hpp"

namespace {

using namespace varlo;

struct Screen {
    Screen() {
        (void)register_client_vocabulary(console);
        (void)register_game_cvars(console);
        default_binds(binds);
    }

    void frame() {
        context.begin_frame({}, 1280, 720, 1.0f, 0.016f);
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1280.0f, 720.0f));
        ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration);
        benchmark::DoNotOptimize(settings_screen(context, view, console, BindsData{&binds, std::nullopt}));
        ImGui::End();
        benchmark::DoNotOptimize(context.end_frame());
    }

    Console console{"/nonexistent/cfg"};
    Binds binds;
    SettingsView view;
    ui::UiContext context = ui::UiContext::create();
};

void BM_SettingsScreenFrame(benchmark::State& state) {
    Screen screen;
    for (int i = 0; i < 5; ++i) screen.frame();
    for (auto _ : state) screen.frame();
    state.counters["cvars"] = static_cast<double>(screen.console.cvars.size());
}
BENCHMARK(BM_SettingsScreenFrame)->Unit(benchmark::kMicrosecond);

void BM_SettingsScreenFrameSearching(benchmark::State& state) {
    Screen screen;
    screen.view.search = "fov";
    for (int i = 0; i < 5; ++i) screen.frame();
    for (auto _ : state) screen.frame();
}
BENCHMARK(BM_SettingsScreenFrameSearching)->Unit(benchmark::kMicrosecond);

}  // namespace
