// The toolkit adapter's conversion of one frame of ImGui's demo window
// (as it opens: its sections closed, 900 x 1000 points) into the UI pass's input: premultiplied vertices and
// re-based 32-bit indices per draw command. Target: 0.1 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "ui/toolkit.hpp"

namespace {

using namespace varlo;

void BM_ConvertDemoWindowFrame(benchmark::State& state) {
    ui::UiContext context = ui::UiContext::create();
    const auto demo_frame = [&] {
        context.begin_frame({}, 1920, 1080, 1.0f, 1.0f / 60.0f);
        ImGui::SetNextWindowSize({900, 1000});
        ImGui::SetNextWindowPos({0, 0});
        ImGui::ShowDemoWindow();
        (void)context.end_frame();
    };
    // A few frames so the window's layout settles.
    for (int i = 0; i < 3; ++i) demo_frame();
    const ImDrawData& data = *ImGui::GetDrawData();
    std::vector<UiClippedPrimitive> primitives;
    for (auto _ : state) {
        primitives.clear();
        ui::convert_draw_data(data, primitives);
        benchmark::DoNotOptimize(primitives.data());
    }
    state.counters["vertices"] = static_cast<double>(data.TotalVtxCount);
    state.counters["commands"] = static_cast<double>(primitives.size());
}
BENCHMARK(BM_ConvertDemoWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
