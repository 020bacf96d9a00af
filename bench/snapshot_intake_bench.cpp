// The client's intake of one server snapshot at 250 a second on a real duel
// map: decoding it against the ring, the recording's hand-over, the
// reconciliation and the replay of the commands still in flight (one per
// 4 ms of round trip: 12, 25 or 50), the clock and the interpolation ring.
// Then the per-frame stepping of the drawn player (setup_local_player) from
// the prediction by the time not sent yet. The duel map needs the fetched
// free game data (see tests/support/test_data.hpp); without it both skip.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/duel_map.hpp"
#include "common/version_tag.hpp"
#include "game/pmove.hpp"
#include "game/prediction.hpp"
#include "game/wire.hpp"
#include "net/crypto.hpp"
#include "server/sim/game_state.hpp"
#include "server/sim/game_tick.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/demo/demo_feed.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/input_commands.hpp"
#include "varlo/view/local_view.hpp"
#include "varlo/online/snapshot_intake.hpp"
#include "world/bsp.hpp"

namespace {

using namespace varlo;
using namespace std::chrono_literals;

constexpr std::uint32_t snapshots_per_run = 2000;

// Running and strafing while turning, jumping now and then: one command is
// one 4 ms step.
UserCmd running_cmd(std::uint32_t i) {
    UserCmd cmd;
    cmd.duration_us = move_step_us;
    cmd.yaw = static_cast<float>(i % 3600) * 0.1f;
    cmd.forward = 127;
    cmd.side = (i / 200) % 2 == 0 ? 127 : -127;
    cmd.jump = i % 100 < 50;
    return cmd;
}

std::optional<World> duel_world() {
    const auto& bytes = bench::duel_map_bytes();
    if (!bytes) return std::nullopt;
    std::expected<World, MapError> loaded = load_bsp(bench::duel_map_name, *bytes);
    if (!loaded || loaded->spawns.empty()) return std::nullopt;
    return std::move(*loaded);
}

// A client on the duel map. Online (to a port it never polls) the
// recording's hand-over runs as in play, the replay buffer keeping its
// default length.
struct DuelClient {
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app;

    bool start(World world) {
        app = harness.started();
        if (!app) return false;
        app->game.emplace(new_game_state(std::move(world), app->game_cvars, harness.clock.wall_now()));
        (void)add_player(*app->game, 0, app->console);
        app->frame_start = harness.clock.now();
        return true;
    }

    void go_online() {
        app->server_view = new_server_view(
            NetClient::open("127.0.0.1:9", "bench", version_tag, generate_keypair(), std::nullopt).value(),
            app->frame_start);
        reset_demo_state(app->recorder, app->frame_start);
        (void)demo_frame(app->recorder, app->console[app->cvars.cl_replays].number,
                         app->console[app->cvars.cl_replaybuffer].number, true);
    }
};

// What the server sends over one run: snapshot k acknowledges command k and
// holds the player's state after it, delta-coded against snapshot k - 1,
// with one other player in view.
std::vector<std::vector<std::uint8_t>> server_snapshots(const World& world, const MoveParams& params) {
    MoveState server;
    server.origin = world.spawns.front().origin;
    std::vector<std::vector<std::uint8_t>> out;
    std::optional<Snapshot> previous;
    for (std::uint32_t k = 1; k <= snapshots_per_run; ++k) {
        run_player_steps(server, running_cmd(k), world, params);
        Snapshot snapshot;
        snapshot.seq = k;
        snapshot.time_us = 10'000'000 + std::uint64_t{k} * 4000;
        snapshot.ack = k;
        snapshot.health = 100;
        snapshot.player = server;
        EntityState other;
        other.slot = 1;
        other.origin = world.spawns.back().origin;
        other.velocity = {static_cast<float>(k % 320), 0, 0};
        other.yaw = static_cast<float>(k % 360);
        other.lag_us = 20'000;
        snapshot.entities.push_back(other);
        snapshot.items.push_back({.slot = 1, .health = 100, .accuracy = 30});
        out.push_back(write_snapshot(snapshot, previous ? &*previous : nullptr));
        previous = std::move(snapshot);
    }
    return out;
}

void snapshot_intake(benchmark::State& state) {
    std::optional<World> world = duel_world();
    if (!world) {
        state.SkipWithError(testing::missing_game_data(bench::duel_map_pk3).c_str());
        return;
    }
    const std::uint32_t in_flight = static_cast<std::uint32_t>(state.range(0)) / 4;
    DuelClient client;
    if (!client.start(*world)) {
        state.SkipWithError("start-up failed");
        return;
    }
    ClientApp& app = *client.app;
    const std::vector<std::vector<std::uint8_t>> snapshots = server_snapshots(*world, current_move_params(app));

    std::uint32_t next = snapshots_per_run;  // starts a run at the first iteration
    std::uint64_t mispredicted = 0;
    for (auto _ : state) {
        if (next == snapshots_per_run) {
            mispredicted += app.server_view.prediction.mispredictions;
            client.go_online();
            app.server_view.prediction.state = MoveState{};
            app.server_view.prediction.state->origin = world->spawns.front().origin;
            for (std::uint32_t c = 1; c <= in_flight; ++c) {
                predict_command(app.server_view.prediction, c, running_cmd(c), &app.game->world,
                                current_move_params(app));
            }
            next = 0;
        }
        // The command sent this tick goes out ahead, untimed; the snapshot
        // of the command sent a round trip ago is the work measured.
        const std::uint32_t ahead = next + 1 + in_flight;
        predict_command(app.server_view.prediction, ahead, running_cmd(ahead), &app.game->world,
                        current_move_params(app));
        app.frame_start += 4ms;
        const auto started = std::chrono::steady_clock::now();
        take_snapshot(app, snapshots[next]);
        const auto finished = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(finished - started).count());
        ++next;
    }
    mispredicted += app.server_view.prediction.mispredictions;
    state.counters["replayed"] = in_flight;
    state.counters["mispredictions"] = static_cast<double>(mispredicted);
}
BENCHMARK(snapshot_intake)->Arg(50)->Arg(100)->Arg(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The drawn player of one frame while following a server (here a demo):
// the prediction stepped on by the unsent time (up to one 4 ms command at
// 250 commands a second).
void setup_local_player_frame(benchmark::State& state) {
    std::optional<World> world = duel_world();
    if (!world) {
        state.SkipWithError(testing::missing_game_data(bench::duel_map_pk3).c_str());
        return;
    }
    DuelClient client;
    if (!client.start(*world)) {
        state.SkipWithError("start-up failed");
        return;
    }
    ClientApp& app = *client.app;
    app.server_view = new_server_view(testing::playback_named("watching"), app.frame_start);
    Prediction& prediction = app.server_view.prediction;
    prediction.state = MoveState{};
    prediction.state->origin = world->spawns.front().origin;
    std::uint32_t i = 0;
    for (auto _ : state) {
        // Keep the predicted player moving around the map, as play does.
        if (i % 16 == 0) {
            run_player_steps(*prediction.state, running_cmd(i), *world, current_move_params(app));
        }
        app.server_view.pending_duration_us = 500 + (i % 8) * 450;
        app.held.forward = true;
        app.view_yaw = static_cast<float>(i % 3600) * 0.1f;
        benchmark::DoNotOptimize(setup_local_player(app, frame_command(app, 0)));
        ++i;
    }
}
BENCHMARK(setup_local_player_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
