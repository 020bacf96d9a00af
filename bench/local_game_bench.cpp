// The client's local game on a real map (pul1duel-oa of the free game data,
// VARLO_TEST_DATA) in offline practice with eight bots, on the test
// harness's fakes (no display needed):
// - catch_up_frame: a frame after a stall: the capped quarter second of
//   world ticks (62 at 250 per second), then the bots' and the player's
//   commands of 200 ms each.
// - normal_frame: a 60 fps frame of the same game: 4 or 5 ticks and 16.7 ms
//   commands.
#include <chrono>

#include <benchmark/benchmark.h>

#include "common/cvar.hpp"
#include "tests/support/game_data_map.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/local_game/bot_commands.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/frame_situation.hpp"
#include "varlo/online/input_commands.hpp"
#include "varlo/local_game/local_ticks.hpp"
#include "varlo/local_game/map_commands.hpp"

namespace {

using namespace varlo;
using namespace std::chrono_literals;

struct PracticeGame {
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app;
};

// None when the game data is not fetched or the map does not load.
std::unique_ptr<PracticeGame> practice_game(benchmark::State& state) {
    const std::optional<std::vector<std::uint8_t>> bytes =
        testing::game_data_map_bytes("pak6-patch088.pk3", "pul1duel-oa");
    if (!bytes) {
        state.SkipWithError(testing::missing_game_data("pak6-patch088.pk3").c_str());
        return nullptr;
    }
    auto game = std::make_unique<PracticeGame>();
    game->harness.write_data_file("maps/pul1duel-oa.bsp", std::string(bytes->begin(), bytes->end()));
    game->app = game->harness.started();
    ClientApp& app = *game->app;
    GameCommandHandlers handlers;
    add_map_commands(handlers);
    add_bot_commands(handlers);
    set_or_create_cvar(app.console, "g_mode", "practice");
    handlers.at("map")(app, GameCommand{"map", {"pul1duel-oa"}});
    settle_situation(app);
    for (int bot = 0; bot < 8; ++bot) handlers.at("addbot")(app, GameCommand{"addbot", {}});
    if (app.game->world.name != "pul1duel-oa" || app.offline_bots.size() != 8) {
        state.SkipWithError("the practice game did not start");
        return nullptr;
    }
    return game;
}

void run_frames(benchmark::State& state, std::chrono::nanoseconds step) {
    std::unique_ptr<PracticeGame> game = practice_game(state);
    if (!game) return;
    ClientApp& app = *game->app;
    app.frame_step = step;
    app.held.forward = true;
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        ticks += run_due_ticks(app, step);
        input_command_step(app);
        benchmark::DoNotOptimize(app.game->players[0]->move.origin);
    }
    state.counters["ticks_per_frame"] =
        benchmark::Counter(static_cast<double>(ticks) / static_cast<double>(state.iterations()));
}

void catch_up_frame(benchmark::State& state) { run_frames(state, 1s); }
void normal_frame(benchmark::State& state) { run_frames(state, 16'666'667ns); }

BENCHMARK(catch_up_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(normal_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
