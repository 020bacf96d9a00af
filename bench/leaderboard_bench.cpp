// One frame of the leaderboard panel, 230 points wide at 1280 x 720 on a
// headless toolkit, with 20 rows (what the menu asks for; target 0.2 ms of
// CPU) and with 10,000 rows (a backend sending far more; target 1 ms), from
// the frame's start to its converted output.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "varlo/leaderboard/leaderboard_window.hpp"

namespace {

using namespace varlo;

void BM_LeaderboardFrame(benchmark::State& state) {
    Leaderboard board;
    for (std::int64_t i = 1; i <= state.range(0); ++i) {
        board.players.push_back({i, fmt::format("player number {}", i), 3000.0 - static_cast<double>(i) * 0.1,
                                 i % 3 == 0 ? std::optional<double>(2450.0) : std::nullopt});
    }
    board.me = MyPlace{42, 1999.6, false, 2210.0};
    const std::optional<Leaderboard> last = std::move(board);
    bool shown = true;
    bool refresh = false;
    ui::UiContext context = ui::UiContext::create();
    const auto frame = [&] {
        context.begin_frame({}, 1280, 720, 1.0f, 0.016f);
        ImGui::SetNextWindowPos(ImVec2(1050.0f, 20.0f));
        ImGui::SetNextWindowSize(ImVec2(230.0f, 680.0f));
        ImGui::Begin("leaderboard", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        leaderboard_window(context, {shown, refresh, last});
        ImGui::End();
        benchmark::DoNotOptimize(context.end_frame());
    };
    frame();
    for (auto _ : state) frame();
}
BENCHMARK(BM_LeaderboardFrame)->Arg(20)->Arg(10000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
