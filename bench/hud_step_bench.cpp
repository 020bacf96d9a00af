// The HUD step on the test harness's client with a full frame history
// (1000 frames) and every overlay switched on:
// - refreshing_lows: a frame that remakes the fps text with the 1% and 0.1%
//   lows (the whole history sorted);
// - reusing_lows: a frame within the half second that reuses it.

#include <chrono>

#include <benchmark/benchmark.h>

#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/hud/hud_step.hpp"

namespace {

using namespace varlo;
using namespace std::chrono_literals;

struct HudFrame {
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();

    HudFrame() {
        for (int i = 0; i < 1000; ++i) app->frame_history.push(std::chrono::microseconds(4000 + (i * 37) % 900));
        for (const char* cvar : {"cl_overlay", "cg_drawfps", "cg_drawfpslows", "cg_drawframetimes", "cg_drawping",
                                 "cg_speedometer", "cg_fragfeed", "cg_drawaccuracy", "cg_drawfight"}) {
            set_or_create_cvar(app->console, cvar, "1");
        }
        app->frame_start = harness.clock.now();
    }
};

void refreshing_lows(benchmark::State& state) {
    HudFrame frame;
    const HudInputs inputs = hud_inputs(*frame.app);
    for (auto _ : state) {
        frame.app->hud_memory.fps_stats.refreshed.reset();
        hud_step(*frame.app, inputs);
        benchmark::DoNotOptimize(frame.app->hud);
    }
}
BENCHMARK(refreshing_lows)->Unit(benchmark::kMicrosecond);

void reusing_lows(benchmark::State& state) {
    HudFrame frame;
    const HudInputs inputs = hud_inputs(*frame.app);
    hud_step(*frame.app, inputs);
    for (auto _ : state) {
        hud_step(*frame.app, inputs);
        benchmark::DoNotOptimize(frame.app->hud);
    }
}
BENCHMARK(reusing_lows)->Unit(benchmark::kMicrosecond);

}  // namespace
