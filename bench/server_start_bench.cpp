// How long a new operator waits: varlo-ds started as a process with the real
// duel map in its home, from the start until it prints that the map changed.
// Needs the fetched free game data (see tests/support/test_data.hpp).
#include <chrono>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/duel_map.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace varlo;

void server_start_to_map(benchmark::State& state) {
    const auto& map_bytes = bench::duel_map_bytes();
    if (!map_bytes) {
        state.SkipWithError(testing::missing_game_data(bench::duel_map_pk3).c_str());
        return;
    }
    testing::TempFolder home;
    testing::write_file(home / ".varlo" / "maps" / (std::string(bench::duel_map_name) + ".bsp"),
                        std::string(map_bytes->begin(), map_bytes->end()));
    const std::string wanted = std::string("map changed to ") + bench::duel_map_name;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        test::ProgramProcess server(VARLO_DS_PROGRAM, home.path(),
                                    {"+set", "net_port", "0", "+set sv_master \"\"", "+map", bench::duel_map_name});
        const std::optional<std::string> line = server.line_starting(wanted, std::chrono::seconds(10));
        const auto took = std::chrono::steady_clock::now() - begin;
        if (!line) {
            state.SkipWithError("the server never said the map changed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        server.write("quit\n");
        server.wait();
    }
}
BENCHMARK(server_start_to_map)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
