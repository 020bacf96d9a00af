// The settings screen searched for "fov", drawn by the real renderer on
// SDL's offscreen driver (llvmpipe) and written to settings_fov.png under
// the build folder's test-output/ for the developer to look at. Checked in the pixels: the
// matching row's name stands on white, a row that does not match stays on
// the dark background.

#include <gtest/gtest.h>

#include <cstdlib>

#include <stb/stb_image_write.h>

#include "common/cvar.hpp"
#include "platform/sdl/window.hpp"
#include "render/renderer.hpp"
#include "render/textures.hpp"
#include "render/ui_pass.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_output.hpp"
#include "ui/fonts.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/settings/screen/settings_screen.hpp"

namespace varlo {
namespace {

// Runs the screen through a window, the renderer and the UI pass, then judges the picture by how
// much of each name's rectangle is bright. Every frame follows the same order: begin the renderer
// and the UI, build the screen, end the UI, paint it, capture the pixels, end the frame. The last
// capture replaces the earlier ones, and it is compared with the widget rectangles left by the
// same last UI frame.
constexpr std::uint32_t width = 1280;
constexpr std::uint32_t height = 720;

// The share of the rectangle's pixels whose every channel is at least 200.
double white_share(const CapturedFrame& frame, const ImRect& rect) {
    int white = 0;
    int all = 0;
    // The edges are cut down to whole pixels and the far edge is left out. Nothing is clamped, so
    // the rectangle must lie inside the frame.
    for (auto y = static_cast<std::uint32_t>(rect.Min.y); y < static_cast<std::uint32_t>(rect.Max.y); ++y) {
        for (auto x = static_cast<std::uint32_t>(rect.Min.x); x < static_cast<std::uint32_t>(rect.Max.x); ++x) {
            // Four bytes a pixel, row after row: in a frame 1280 wide, pixel (2, 1) starts at byte
            // (1280 + 2) * 4 = 5128.
            const std::size_t at = (static_cast<std::size_t>(y) * frame.width + x) * 4;
            ++all;
            // Red, green and blue are compared; alpha is left out.
            if (frame.rgba[at] >= 200 && frame.rgba[at + 1] >= 200 && frame.rgba[at + 2] >= 200) ++white;
        }
    }
    // An empty rectangle gives 0 instead of a division by zero.
    return all == 0 ? 0.0 : static_cast<double>(white) / all;
}

TEST(SettingsScreenshot, SearchingFovMarksTheMatchingRows) {
    // Must come before the window is created, because SDL picks its video driver when it starts.
    // The last argument of 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Result<Window> window = create_window(width, height);
    ASSERT_TRUE(window) << window.error();
    Result<Renderer> renderer = Renderer::create(*window, width, height);
    ASSERT_TRUE(renderer) << renderer.error();

    testing::TempFolder home;
    Console console(home.path());
    register_cvar(console, "cg_beams", "1", "1 = draw lightning beams");
    register_cvar(console, "cg_fov", "90", "horizontal field of view in degrees");
    register_cvar(console, "cg_shadowalpha", "0.5", "how dark player shadows are");
    register_cvar(console, "cg_hitboxplayers", "others", "whose hitboxes to draw");
    register_cvar(console, "m_dpi", "800", "your mouse's dpi");
    // Its name has no "fov", so this row can be marked only through its help text.
    register_cvar(console, "in_debugmouse", "0", "print raw mouse counts (fov checks)");
    Binds binds;
    default_binds(binds);
    SettingsView view;
    view.search = "fov";
    ui::UiContext context = ui::UiContext::create();
    ui::install_fonts(context, std::nullopt);

    std::optional<CapturedFrame> captured;
    // Later frames build on the layout and scroll position of earlier ones, so the first frame
    // need not show the final picture.
    for (int frame = 0; frame < 4; ++frame) {
        renderer->begin_frame({0.05f, 0.05f, 0.08f, 1.0f});
        context.begin_frame({}, width, height, 1.0f, 0.016f);
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)));
        ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        (void)settings_screen(context, view, console, BindsData{&binds, std::nullopt});
        ImGui::End();
        ui::UiFrameOutput output = context.end_frame();
        ASSERT_TRUE(paint_ui(*renderer, output.primitives, output.textures, output.pixels_per_point));
        // Captured after painting and before end_frame, while the finished picture still belongs
        // to the current frame.
        Result<CapturedFrame> pixels = capture_frame(*renderer);
        ASSERT_TRUE(pixels) << pixels.error();
        captured = std::move(*pixels);
        ASSERT_TRUE(renderer->end_frame());
    }
    ASSERT_TRUE(captured);
    ASSERT_NE(stbi_write_png(varlo::testing::test_output_file("settings_fov.png").c_str(), static_cast<int>(width),
                             static_cast<int>(height), 4, captured->rgba.data(), static_cast<int>(width) * 4),
              0);
    for (const char* marked : {"cg_fov", "in_debugmouse"}) {
        const ui::WidgetRecord* name = ui::find_widget(context, marked);
        ASSERT_NE(name, nullptr) << marked;
        // Dark letters cover less than half of a white background, so a marked name stays above
        // 0.5; light letters on a dark one are expected to stay below 0.3.
        EXPECT_GT(white_share(*captured, name->rect), 0.5) << marked;
    }
    for (const char* plain : {"cg_beams", "m_dpi"}) {
        const ui::WidgetRecord* name = ui::find_widget(context, plain);
        ASSERT_NE(name, nullptr) << plain;
        EXPECT_LT(white_share(*captured, name->rect), 0.3) << plain;
    }
}

}  // namespace
}  // namespace varlo
