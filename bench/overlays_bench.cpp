// One frame of the in-game overlays with every item present (8 score rows,
// spectators, chat, kill feed, banner, broadcast, strafe ring, keys) painted
// on a headless toolkit at 1280 x 720, from the frame's start to its
// converted output. Target: 0.5 ms of CPU. And the font atlas with every
// overlay size, built once at the first frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/fonts.hpp"
#include "tests/support/full_overlay_view.hpp"
#include "ui/panels.hpp"
#include "varlo/menu/overlays.hpp"

namespace {

using namespace varlo;

class NoPointer final : public ScoreboardPointerAreas {
public:
    RowPointer row_area(std::uint8_t, ImRect) override { return {}; }
};

void BM_FullOverlayFrame(benchmark::State& state) {
    ui::UiContext context = ui::UiContext::create();
    ui::install_fonts(context, std::nullopt);
    const std::span<const ui::BakedFontSize> sizes = overlay_font_sizes();
    context.set_font_sizes({sizes.begin(), sizes.end()});
    const OverlayView view = testing::full_overlay_view();
    NoPointer areas;
    std::array<std::uint8_t, 2> target{1, 3};
    const auto frame = [&] {
        context.begin_frame({}, 1280, 720, 1.0f, 0.016f);
        {
            ui::RootArea root(context);
            DrawListPainter painter(*ImGui::GetWindowDrawList(), context);
            benchmark::DoNotOptimize(
                paint_overlays(painter, view, ImRect(ImVec2(0, 0), ImVec2(1280, 720)), areas, target));
        }
        benchmark::DoNotOptimize(context.end_frame());
    };
    frame();
    for (auto _ : state) frame();
}
BENCHMARK(BM_FullOverlayFrame)->Unit(benchmark::kMicrosecond);

// The client's atlas: the built-in font in both families at the toolkit's
// size and at every overlay size, as the first frame builds it.
void BM_BuildOverlayAtlas(benchmark::State& state) {
    ui::UiContext context = ui::UiContext::create();
    ui::install_fonts(context, std::nullopt);
    const std::span<const ui::BakedFontSize> sizes = overlay_font_sizes();
    ImFontAtlas atlas;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::build_font_atlas(atlas, context.fonts(), sizes, 1.0f));
    }
    state.counters["atlas_width"] = static_cast<double>(atlas.TexWidth);
    state.counters["atlas_height"] = static_cast<double>(atlas.TexHeight);
    state.counters["fonts"] = static_cast<double>(atlas.Fonts.Size);
}
BENCHMARK(BM_BuildOverlayAtlas)->Unit(benchmark::kMillisecond);

}  // namespace
