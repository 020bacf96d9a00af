// What practice bots cost the client per frame: eight bots, each with its own
// connection to varlo-ds started as a process on the built-in map, seeking a
// scripted player. Timed is the client thread's CPU time of all eight
// update_bot calls of one frame; frames come every 4 ms.
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "common/console.hpp"
#include "common/game_files.hpp"
#include "common/version_tag.hpp"
#include "game/move_params.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/support/game_client.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo/bots/practice_bot.hpp"

namespace {

using namespace varlo;
using namespace std::chrono_literals;

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void eight_bots_per_frame(benchmark::State& state) {
    testing::TempFolder home;
    test::ProgramProcess server(VARLO_DS_PROGRAM, home.path(), {"+set", "net_port", "0", "+set sv_master \"\""});
    const std::optional<std::string> line = server.line_starting("listening on udp port ", 10s);
    if (!line) {
        state.SkipWithError("the server never said where it listens");
        return;
    }
    const std::string port = line->substr(std::string_view("listening on udp port ").size());
    std::unique_ptr<test::GameClient> player = test::GameClient::open(static_cast<std::uint16_t>(std::stoul(port)),
                                                                      "player");
    Console console("/nonexistent-varlo-cfg");
    const MoveParams params = move_params_from_cvars(register_move_cvars(console), console);
    GameFiles files;
    std::vector<PracticeBot> bots;
    for (std::uint64_t n = 0; n < 8; ++n) {
        Result<NetClient> client =
            add_bot_client(fmt::format("127.0.0.1:{}", port), fmt::format("bot{}", n + 1), version_tag);
        if (!client) {
            state.SkipWithError(client.error().c_str());
            return;
        }
        bots.push_back(new_practice_bot(net_bot_connection(std::move(*client)), n, false, MirrorMode::none,
                                        Clock::now()));
    }
    double timed = 0;
    const auto frame = [&] {
        player->poll();
        if (player->connected()) player->send(UserCmd{.duration_us = 4000});
        const Instant now = Clock::now();
        const double before = thread_cpu_seconds();
        for (PracticeBot& bot : bots) {
            bot.human_known = player->slot().has_value();
            bot.human_number = static_cast<std::uint8_t>(player->slot().value_or(0));
            update_bot(bot, now, params, files);
        }
        timed = thread_cpu_seconds() - before;
        std::this_thread::sleep_for(4ms);
    };
    // Everyone connected and playing before anything is timed.
    const Instant give_up = Clock::now() + 20s;
    while (Clock::now() < give_up) {
        frame();
        bool ready = player->latest() != nullptr;
        for (const PracticeBot& bot : bots) ready = ready && bot.world && !bot.snapshots.empty();
        if (ready) break;
    }
    for (const PracticeBot& bot : bots) {
        if (bot.snapshots.empty()) {
            state.SkipWithError("a bot never got a snapshot");
            return;
        }
    }
    for (auto _ : state) {
        frame();
        state.SetIterationTime(timed);
    }
    for (PracticeBot& bot : bots) bot.connection->disconnect(Clock::now());
    server.write("quit\n");
    server.wait();
}
BENCHMARK(eight_bots_per_frame)->UseManualTime()->Iterations(1500)->Unit(benchmark::kMicrosecond);

}  // namespace
