// The load dialog's warning lines as the player sees them: the whole client
// in-process on SDL's offscreen window and the real renderer, at the menu,
// with a config waiting whose bind can quit the game. Its "!" line is black
// text on white in the capture with the menu's glow on, as with it off: the
// glow must not wash it grey.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/cvar.hpp"
#include "tests/support/captured_picture.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/configs/config_lines.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/client_main.hpp"
#include "varlo/main/frame_loop.hpp"

namespace varlo::testing {
namespace {

using namespace std::chrono_literals;

const GameCommandHandlers handlers = client_game_command_handlers();

struct MarkedLine {
    int dark = 0;   // text pixels: every channel at most 64
    int white = 0;  // background: every channel at least 200
    int area = 0;
};

// The capture of the next frame under that name, and what the warning line's
// rectangle holds in it.
MarkedLine captured_warning(ClientApp& app, ClientHarness& harness, const std::string& name) {
    MarkedLine seen;
    app.commands.push_back(GameCommand{"capture", {name}});
    harness.clock.advance(16ms);
    EXPECT_EQ(run_frame(app, handlers).value(), FrameEnd::next_frame);
    const ui::WidgetRecord* warning = nullptr;
    for (const ui::WidgetRecord& widget : ui::frame_widgets(*app.ui).widgets) {
        if (widget.label.starts_with("!  ")) warning = &widget;
    }
    EXPECT_NE(warning, nullptr) << "the dialog shows the quitting line";
    if (warning == nullptr) return seen;
    const test::Picture picture = test::read_picture(harness.data_folder() / "captures" / (name + ".png"));
    EXPECT_GT(picture.width, 0);
    if (picture.width == 0) return seen;
    const float scale = app.ui_paint.pixels_per_point;
    const int x0 = static_cast<int>(warning->rect.Min.x * scale);
    const int y0 = static_cast<int>(warning->rect.Min.y * scale);
    const int x1 = static_cast<int>(warning->rect.Max.x * scale);
    const int y1 = static_cast<int>(warning->rect.Max.y * scale);
    seen.area = (x1 - x0) * (y1 - y0);
    seen.dark = picture.count_where(x0, y0, x1, y1, [](std::array<int, 3> p) {
        return p[0] <= 64 && p[1] <= 64 && p[2] <= 64;
    });
    seen.white = picture.count_where(x0, y0, x1, y1, [](std::array<int, 3> p) {
        return p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
    });
    return seen;
}

TEST(WarningPicture, TheLoadDialogsWarningStaysBlackOnWhiteUnderTheGlow) {
    ClientHarness harness;
    ClientSystem system = harness.system();
    const ClientSystem real = system_client(harness.clock);
    system.create_window = real.create_window;
    system.create_renderer = real.create_renderer;
    const std::vector<std::string> arguments{"--menu"};
    Result<std::unique_ptr<ClientApp>> started = start_client(system, arguments);
    ASSERT_TRUE(started) << started.error();
    ClientApp& app = **started;
    ASSERT_NE(app.console[app.cvars.cl_menuglow].number, 0.0f) << "the glow is on by default";
    app.pending_config = prepare_config_load("a config from outside", "bind x \"quit\"\n", {}, ConfigSource::outside);
    // The menu's reveal runs 0.6 s; 40 frames of 50 ms see it settled.
    for (int frame = 0; frame < 40; ++frame) {
        harness.clock.advance(50ms);
        ASSERT_EQ(run_frame(app, handlers).value(), FrameEnd::next_frame);
    }
    ASSERT_TRUE(app.post_glow);

    const MarkedLine glowing = captured_warning(app, harness, "glow");
    set_cvar(app.console, app.cvars.cl_menuglow, "0");
    const MarkedLine plain = captured_warning(app, harness, "plain");
    ASSERT_FALSE(app.post_glow);

    ASSERT_GT(plain.area, 0);
    EXPECT_GT(plain.dark, plain.area / 20) << "black text";
    EXPECT_GT(plain.white, plain.area / 2) << "on white";
    EXPECT_GT(glowing.dark, plain.dark * 9 / 10) << "the glow washed the text: " << glowing.dark << " of "
                                                 << plain.dark << " dark pixels left";
    EXPECT_GT(glowing.white, plain.white * 9 / 10);
}

}  // namespace
}  // namespace varlo::testing
