// The replay viewer in the whole client on the harness: a client started
// for the viewer lists the demo files of its data folder in its first
// frames, and the game menu's replays tab draws the same list inside the
// menu.

#include <string>

#include <gtest/gtest.h>

#include "tests/varlo/demo/demo_test_bytes.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;

constexpr std::string_view three_demos = "3 demos (yours in .varlo/demos, server demos in .varlo/serverdemos)";

struct ViewerClient {
    explicit ViewerClient(std::vector<std::string> arguments) {
        const std::vector<std::uint8_t> demo = test::DemoBytesBuilder{}.header().bytes;
        const std::string bytes(demo.begin(), demo.end());
        harness.write_data_file("demos/duel one.vdemo", bytes);
        harness.write_data_file("demos/duel two.vdemo", bytes);
        harness.write_data_file("serverdemos/server duel.vdemo", bytes);
        app = harness.started(std::move(arguments));
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            harness.display.input.emplace_back();
            Result<FrameEnd> end = run_frame(*app, handlers);
            ASSERT_TRUE(end.has_value()) << end.error();
            harness.clock.advance(16ms);
        }
    }
    bool shows(std::string_view label) { return ui::find_widget(*app->ui, label) != nullptr; }

    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    GameCommandHandlers handlers;
};

TEST(ReplayViewerFrame, AClientForTheViewerListsTheDataFoldersDemos) {
    ViewerClient client({"+replays"});
    client.frames(4);
    ASSERT_EQ(client.app->replay_viewer.demos.size(), 3u);
    EXPECT_FALSE(client.app->replay_viewer.inside_menu);
    EXPECT_TRUE(client.shows(three_demos));
    EXPECT_TRUE(client.shows("server duel"));
    EXPECT_TRUE(client.shows("server"));
    EXPECT_TRUE(client.shows("you"));
}

TEST(ReplayViewerFrame, TheMenusReplaysTabDrawsTheListInside) {
    ViewerClient client({"--menu"});
    client.frames(1);
    client.app->menu_screen->tab = MenuTab::replays;
    client.frames(3);
    EXPECT_TRUE(client.app->replay_viewer.inside_menu);
    EXPECT_TRUE(client.app->replay_viewer.open);
    EXPECT_TRUE(client.shows(three_demos));
}

}  // namespace
}  // namespace varlo
