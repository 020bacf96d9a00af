#include <string>

#include <benchmark/benchmark.h>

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

}  // namespace
