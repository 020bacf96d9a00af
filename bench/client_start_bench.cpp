// How long the client's start-up takes, step by step, as the program runs
// it: the real window and renderer (run this under tools/run_with_xvfb with
// SDL_VIDEODRIVER=x11 and SDL_AUDIODRIVER=dummy), the free game's pk3s plus
// 30 small generated ones found through qlpath.txt, a temporary HOME. Each
// step's mean milliseconds is a counter; "all_but_window_renderer" is the
// goal's figure (at most 100 ms).
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "platform/loop_clock.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"
#include "varlo/main/client_startup.hpp"

namespace {

using namespace varlo;
using Clock = std::chrono::steady_clock;

void generated_pk3s(const std::filesystem::path& baseq3) {
    for (int archive = 0; archive < 30; ++archive) {
        std::vector<testing::Pk3Entry> entries;
        for (int entry = 0; entry < 20; ++entry) {
            entries.emplace_back(fmt::format("textures/gen{}/image{}.tga", archive, entry), std::string(512, 'x'));
        }
        testing::write_pk3(baseq3 / fmt::format("zgen{:02}.pk3", archive), entries);
    }
}

void client_start_by_step(benchmark::State& state) {
    std::optional<std::filesystem::path> pak0 = testing::game_pk3("pak0.pk3");
    std::optional<std::filesystem::path> patch = testing::game_pk3("pak6-patch088.pk3");
    if (!pak0 || !patch) {
        state.SkipWithError(testing::missing_game_data("pak0.pk3").c_str());
        return;
    }
    testing::TempFolder home;
    testing::ScopedEnv environment;
    environment.set("HOME", home.path().string());
    environment.unset("LOCALAPPDATA");
    const std::filesystem::path classic = testing::make_classic_folder(home / "classic", {*pak0, *patch});
    generated_pk3s(classic / "baseq3");
    testing::write_file(home / ".varlo" / "qlpath.txt", classic.string());

    SystemLoopClock clock;
    std::map<std::string, double> step_ms;
    std::vector<std::string> order;
    double total_ms = 0;
    for (auto _ : state) {
        ClientSystem system = system_client(clock);
        Clock::time_point last = Clock::now();
        const Clock::time_point begin = last;
        system.step_done = [&](std::string_view step) {
            const Clock::time_point now = Clock::now();
            const std::string name(step);
            if (!step_ms.contains(name)) order.push_back(name);
            step_ms[name] += std::chrono::duration<double, std::milli>(now - last).count();
            last = now;
        };
        Result<std::unique_ptr<ClientApp>> app = start_client(system, {});
        total_ms += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        if (!app) {
            state.SkipWithError(app.error().c_str());
            return;
        }
        state.PauseTiming();
        app->reset();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    double rest = 0;
    for (const std::string& name : order) {
        const double mean = step_ms[name] / runs;
        state.counters[name] = mean;
        if (name != "window" && name != "renderer") rest += mean;
    }
    state.counters["all_but_window_renderer"] = rest;
    state.counters["total"] = total_ms / runs;
}
BENCHMARK(client_start_by_step)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
