#include <string>

#include <benchmark/benchmark.h>

#include "common/config_files.hpp"
#include "common/cvar.hpp"
#include "common/tokenizer.hpp"

namespace {

void find_cvar_by_name(benchmark::State& state) {
    varlo::Console console("cfg");
    for (int i = 0; i < 600; ++i) varlo::register_cvar(console, "cl_setting_" + std::to_string(i), "0", "");
    for (auto _ : state) benchmark::DoNotOptimize(varlo::find_cvar(console, "CL_SETTING_300"));
}
BENCHMARK(find_cvar_by_name);

void tokenize_config_line(benchmark::State& state) {
    const std::string text = "bind mouse1 \"+attack; say \\\"hi there\\\"\" // shoot\nseta sensitivity 2.5;seta m_yaw 0.022\n";
    for (auto _ : state) benchmark::DoNotOptimize(varlo::tokenize_commands(text));
}
BENCHMARK(tokenize_config_line);

// Executing that many distinct (missing) configs: each is
// watched from then on, and looking an entry up must not cost more as the
// list grows. Time per config should stay flat across the arguments.
void exec_distinct_configs(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        varlo::Console console("/nonexistent-varlo-cfg");
        for (int i = 0; i < count; ++i) {
            varlo::exec_file(console, varlo::config_path(console.cfg_folder, "missing_" + std::to_string(i)), true);
        }
        benchmark::DoNotOptimize(console.watched_files.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(exec_distinct_configs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
