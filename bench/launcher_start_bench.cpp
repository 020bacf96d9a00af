// How long a desktop shortcut's `varlo-launcher --launch game` takes: the
// launcher started as a process from a launcher folder of its own, with a
// stand-in client (a shell script that prints one line and ends), from the
// launcher's start to the client's first line, and to the launcher's end.
// The client's line comes through the standard output the launcher hands
// down to it.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo-launcher/versions/version_staging.hpp"

namespace {

using namespace varlo;

struct LauncherWithStubClient {
    LauncherWithStubClient() {
        std::filesystem::create_directories(root / "launcher");
        std::filesystem::copy_file(VARLO_LAUNCHER_PROGRAM, root / "launcher/varlo-launcher");
        testing::write_file(root / "stub", "#!/bin/sh\necho client started\n");
        std::filesystem::permissions(root / "stub", std::filesystem::perms(0755));
        Result<VersionStaging> staging = VersionStaging::begin(root / "launcher");
        installed = staging && staging->add_copy("varlo", root / "stub") && staging->install_as("0.0.4-p17");
    }
    testing::TempFolder root;
    testing::TempFolder home;
    bool installed = false;
};

void launch_to_client(benchmark::State& state, bool to_launcher_end) {
    LauncherWithStubClient folder;
    if (!folder.installed) {
        state.SkipWithError("can't install the stand-in client");
        return;
    }
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        test::ProgramProcess launcher(folder.root / "launcher/varlo-launcher", folder.home.path(),
                                      {"--launch", "game"});
        const std::optional<std::string> line = launcher.line_starting("client started", std::chrono::seconds(10));
        const auto client_started = std::chrono::steady_clock::now();
        const std::optional<test::ProcessEnd> end = launcher.wait(std::chrono::seconds(10));
        const auto launcher_ended = std::chrono::steady_clock::now();
        if (!line || !end || end->exit_status != 0) {
            state.SkipWithError("the launch failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>((to_launcher_end ? launcher_ended : client_started) - begin).count());
    }
}

void launch_to_client_start(benchmark::State& state) { launch_to_client(state, false); }
void launch_to_launcher_end(benchmark::State& state) { launch_to_client(state, true); }
BENCHMARK(launch_to_client_start)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(launch_to_launcher_end)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
