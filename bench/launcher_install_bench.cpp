// How long `varlo-launcher --install build/release` takes for the real
// build of this tree: the client and server programs copied, their SHA-256
// taken from the bytes written, each file flushed to disk, the record
// written and the folder moved into place (over the previous iteration's
// install, whose files are then deleted). The launcher runs as a process
// from a launcher folder of its own, as a player's does.
#include <chrono>
#include <filesystem>
#include <optional>

#include <benchmark/benchmark.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace varlo;

void launcher_install(benchmark::State& state) {
    testing::TempFolder root;
    testing::TempFolder home;
    std::filesystem::create_directories(root / "launcher");
    std::filesystem::copy_file(VARLO_LAUNCHER_PROGRAM, root / "launcher/varlo-launcher");
    double megabytes = 0;
    for (const char* program : {"varlo", "varlo-ds"})
        megabytes +=
            static_cast<double>(std::filesystem::file_size(std::filesystem::path(VARLO_RELEASE_FOLDER) / program)) /
            1e6;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        test::ProgramProcess launcher(root / "launcher/varlo-launcher", home.path(),
                                      {"--install", VARLO_RELEASE_FOLDER});
        const std::optional<test::ProcessEnd> end = launcher.wait(std::chrono::seconds(60));
        const auto took = std::chrono::steady_clock::now() - begin;
        if (!end || end->exit_status != 0) {
            state.SkipWithError("the install failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    state.counters["MB"] = megabytes;
}
BENCHMARK(launcher_install)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
