// The replay viewer on a headless toolkit driven like a player would: the
// demo list and its texts, "watch", the controls of a playing demo, the time
// slider's one seek at the release, and the commands that quote names.

#include "varlo/menu/replay_viewer.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/ui/ui_driver.hpp"
#include "varlo/demo/playback.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using ui::testing::UiDriver;
using Texts = std::vector<std::string>;

// Ten million units to the second makes one unit 100 nanoseconds; the ages below are built by
// multiplying whole seconds by this.
constexpr std::uint64_t second = 10'000'000;  // in file-time units
// A fixed moment, 50 years of 365 days after the clock's epoch, so the ages in the list don't
// depend on when the test runs.
const std::chrono::system_clock::time_point wall = std::chrono::system_clock::time_point{} + 24h * 365 * 50;

// A list row saved 120 seconds before `wall`, which the list shows as "2 min ago", and 1,500,000
// bytes long, shown as "1.5 mb". Without a version argument the row carries the running build's
// own tag; pass another to get a row from a different version.
DemoListEntry entry(std::string name, bool server_demo, std::string version = std::string(version_tag)) {
    return DemoListEntry{.name = std::move(name),
                         .version = std::move(version),
                         .size = 1'500'000,
                         .modified = file_time_of(wall) - 120 * second,
                         .server_demo = server_demo};
}

// Each test gets a fresh fixture. A test changes `viewer` and `playing` directly, and the next
// `frame()` draws from them; nothing here carries out the queued commands, so a click on "pause"
// leaves `playing->paused` as it was.
struct Viewer : ::testing::Test {
    // The list's refresh reads the test's empty data folder, never the
    // developer's.
    testing::TempFolder home;
    // Declared after `home`, so it is destroyed first, while the folder HOME points to still
    // exists.
    testing::ScopedEnv env;
    UiDriver driver;
    ReplayViewer viewer;
    // Empty means that no demo is playing: `frame()` then hands the window a null pointer and the
    // window shows the list.
    std::optional<PlayingDemo> playing;
    Texts queued;

    // The environment is set before any frame runs, because the list is read from inside a frame.
    // `wall_now` is pinned to the moment that `entry` counts back from.
    Viewer() {
        env.unset("LOCALAPPDATA");
        env.set("HOME", home.path().string());
        viewer.open = true;
        viewer.wall_now = wall;
    }

    // One frame; the commands it queued.
    Texts frame() {
        Texts texts;
        driver.frame([&](ui::UiContext& context, Instant) {
            texts = replay_viewer_window(context, viewer, playing ? &*playing : nullptr);
        });
        queued.insert(queued.end(), texts.begin(), texts.end());
        return texts;
    }

    // Clicks the widget drawn under the label and runs the two frames of
    // the click; what they queued.
    Texts click(std::string_view label) {
        // This only lines up the input. The press arrives in the first frame and the release in
        // the second, so both frames' commands are joined. The label must have been drawn by an
        // earlier frame.
        driver.click(label);
        Texts texts = frame();
        Texts second_frame = frame();
        texts.insert(texts.end(), second_frame.begin(), second_frame.end());
        return texts;
    }

    // The n-th widget (from 0) drawn last frame under the label.
    const ui::WidgetRecord* nth(std::string_view label, std::size_t n) {
        for (const ui::WidgetRecord& widget : ui::frame_widgets(driver.context).widgets) {
            // `n` goes down only on a matching label, since `&&` skips the decrement otherwise.
            // With n = 2 the first two matches lower it to 0 and the third is returned.
            if (widget.label == label && n-- == 0) return &widget;
        }
        ADD_FAILURE() << "no widget " << label;
        return nullptr;
    }

    // For labels that occur once per row, such as "watch", where the label alone doesn't say which
    // one is meant.
    Texts click_nth(std::string_view label, std::size_t n) {
        const ui::WidgetRecord* widget = nth(label, n);
        // `nth` has already recorded the failure, so a test that expects no commands still fails
        // when the button itself is missing.
        if (widget == nullptr) return {};
        driver.click_at(widget->rect.GetCenter());
        Texts texts = frame();
        Texts second_frame = frame();
        texts.insert(texts.end(), second_frame.begin(), second_frame.end());
        return texts;
    }

    // A new window sizes itself to its contents over its first frames.
    void first_frames() {
        frame();
        frame();
    }

    // Records a failure naming the label when it isn't drawn. For a label that should be missing
    // use `absent`, since even `EXPECT_FALSE(shows(...))` would fail the test.
    bool shows(std::string_view label) {
        const bool shown = driver.shows(label);
        if (!shown) ADD_FAILURE() << "not shown: " << label;
        return shown;
    }
    bool absent(std::string_view label) { return !driver.shows(label); }

    // Stands at 65 of 120 seconds, shown as "1:05 / 2:00". The second player's name holds a
    // semicolon, so following that player needs quotes. `followed` is a player's slot, not an
    // index into `players`.
    PlayingDemo demo() const {
        return PlayingDemo{.name = "duel",
                           .current_seconds = 65.0f,
                           .length_seconds = 120.0f,
                           .speed = 1.0f,
                           .paused = false,
                           .server_demo = false,
                           .demo_hud = true,
                           .view_mode = 1,
                           .players = {{0, "alice"}, {3, "a;quit"}},
                           .followed = 3};
    }
};

// `seconds_ago` is a distance from now without a sign; `in_the_future` says on which side of now
// it lies.
struct AgeCase {
    std::uint64_t seconds_ago;
    bool in_the_future;
    const char* text;
};

TEST(ReplayTexts, SizesAndAges) {
    EXPECT_EQ(demo_size_text(1'500'000), "1.5 mb");
    EXPECT_EQ(demo_size_text(0), "0.0 mb");
    EXPECT_EQ(demo_size_text(123'456'789), "123.5 mb");
    // Must be larger than the greatest age below, 9 days or 777,600 seconds, because the
    // subtraction is unsigned and would wrap.
    const std::uint64_t now = 1'000'000 * second;
    // The cases sit on both sides of each change of unit, and ages are cut, not rounded: 3599
    // seconds is still 59 minutes and 86,399 still 23 hours. A file dated after now counts as
    // "just now".
    for (const AgeCase& c : {AgeCase{59, false, "just now"}, AgeCase{60, false, "1 min ago"},
                             AgeCase{3599, false, "59 min ago"}, AgeCase{3600, false, "1 h ago"},
                             AgeCase{86'399, false, "23 h ago"}, AgeCase{86'400, false, "1 days ago"},
                             AgeCase{86'400 * 9, false, "9 days ago"}, AgeCase{600, true, "just now"}}) {
        const std::uint64_t modified = c.in_the_future ? now + c.seconds_ago * second : now - c.seconds_ago * second;
        EXPECT_EQ(demo_age_text(modified, now), c.text) << c.seconds_ago;
    }
}

// A space or semicolon calls for quotes, and an empty name becomes "" so the command keeps its
// argument. A double quote would end the quoted word early and a line break would end the command,
// so those names give no command at all.
TEST(ReplayTexts, NamesAreQuotedOrRefused) {
    EXPECT_EQ(command_with_word("demo", "my demo"), "demo \"my demo\"");
    EXPECT_EQ(command_with_word("demo", "x; quit"), "demo \"x; quit\"");
    EXPECT_EQ(command_with_word("follow", "a;quit"), "follow \"a;quit\"");
    EXPECT_EQ(command_with_word("follow", "plain"), "follow plain");
    EXPECT_EQ(command_with_word("follow", ""), "follow \"\"");
    EXPECT_EQ(command_with_word("follow", "a\";quit"), std::nullopt);
    EXPECT_EQ(command_with_word("follow", "a\nquit"), std::nullopt);
    EXPECT_EQ(command_with_word("follow", "a\rquit"), std::nullopt);
}

TEST_F(Viewer, AnEmptyListShowsTheHint) {
    first_frames();
    EXPECT_TRUE(shows("0 demos (yours in .varlo/demos, server demos in .varlo/serverdemos)"));
    EXPECT_TRUE(shows(no_demos_hint));
    EXPECT_TRUE(shows("refresh"));
    EXPECT_TRUE(absent("back to the demo"));
    EXPECT_TRUE(absent("watch"));
}

TEST_F(Viewer, TheListShowsEveryColumnAndWatchQueuesTheQuotedName) {
    viewer.demos = {entry("my demo", false), entry("both", false), entry("both", true, "0.0.1"),
                    entry("say \"hi\"", false)};
    // Set so that the check after the first click proves that "watch" clears it. The list stays on
    // screen even then, as no demo is playing, and the later clicks still find their rows.
    viewer.show_list = true;
    first_frames();
    EXPECT_TRUE(shows("4 demos (yours in .varlo/demos, server demos in .varlo/serverdemos)"));
    for (const char* text : {"name", "from", "size", "saved", "version", "you", "server", "1.5 mb", "2 min ago",
                             "0.0.1", "my demo"}) {
        EXPECT_TRUE(shows(text)) << text;
    }
    EXPECT_EQ(click_nth("watch", 0), Texts{"demo \"my demo\""});
    EXPECT_FALSE(viewer.show_list);
    // Either "both" row opens the name, which is the `demos` folder's file.
    EXPECT_EQ(click_nth("watch", 2), Texts{"demo both"});
    // A name that cannot be quoted queues nothing.
    EXPECT_EQ(click_nth("watch", 3), Texts{});
}

TEST_F(Viewer, AnotherVersionCarriesTheHoverText) {
    viewer.demos = {entry("old", false, "0.0.1"), entry("new", false)};
    first_frames();
    // ImGui keeps a tooltip's window object after the tooltip has gone, so finding it by name
    // isn't enough; `Active` tells whether the latest frame drew it. This matters for the second
    // check, which runs after the first has created the window.
    const auto tooltip_over = [&](std::string_view label) {
        driver.point_at(ui::find_widget(driver.context, label)->rect.GetCenter());
        frame();
        frame();
        const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        return tooltip != nullptr && tooltip->Active;
    };
    EXPECT_TRUE(tooltip_over("0.0.1"));
    EXPECT_FALSE(tooltip_over(version_tag));
}

TEST_F(Viewer, TheControlsQueueTheDemoCommands) {
    playing = demo();
    first_frames();
    EXPECT_TRUE(absent("refresh"));
    for (const char* text : {"pause", "x0.25", "x0.5", "x1", "x2", "x4", "x8", "1:05 / 2:00", "duel",
                             "hide replay text", "other demos", "players", "alice", "a;quit", "camera", "recorded",
                             "first person", "third person", "free"}) {
        EXPECT_TRUE(shows(text)) << text;
    }
    EXPECT_TRUE(shows(replay_help_line));
    EXPECT_EQ(click("pause"), Texts{"demopause"});
    EXPECT_EQ(click("x0.25"), Texts{"demospeed 0.25"});
    EXPECT_EQ(click("x8"), Texts{"demospeed 8"});
    EXPECT_EQ(click("hide replay text"), Texts{"cg_demohud 0"});
    EXPECT_EQ(click("a;quit"), Texts{"follow \"a;quit\""});
    EXPECT_EQ(click("alice"), Texts{"follow alice"});
    EXPECT_EQ(click("third person"), Texts{"demoview third"});
    EXPECT_EQ(click("recorded"), Texts{"demoview recorded"});

    // The labels name what a click will do, so they flip with the state: a paused demo offers
    // "play", and hidden replay text offers "show replay text" and sends 1.
    playing->paused = true;
    playing->demo_hud = false;
    first_frames();
    EXPECT_TRUE(shows("play"));
    EXPECT_TRUE(shows("show replay text"));
    EXPECT_EQ(click("show replay text"), Texts{"cg_demohud 1"});
}

TEST_F(Viewer, AServerDemoHasNoRecordedCamera) {
    playing = demo();
    playing->server_demo = true;
    first_frames();
    EXPECT_TRUE(absent("recorded"));
    EXPECT_TRUE(shows("first person"));
}

TEST_F(Viewer, OtherDemosShowsTheListAndBackReturns) {
    playing = demo();
    first_frames();
    // Switching between the controls and the list changes only `viewer.show_list`; no command is
    // queued, and `playing` stays set throughout.
    EXPECT_EQ(click("other demos"), Texts{});
    EXPECT_TRUE(viewer.show_list);
    first_frames();
    EXPECT_TRUE(shows("back to the demo"));
    EXPECT_EQ(click("back to the demo"), Texts{});
    EXPECT_FALSE(viewer.show_list);
    first_frames();
    EXPECT_TRUE(shows("pause"));
}

// The toolkit reports the end of an edit once, at the release, so a drag
// over several frames seeks once.
TEST_F(Viewer, DraggingTheSliderSeeksOnceAtTheRelease) {
    playing = demo();
    first_frames();
    const ui::WidgetRecord* slider = ui::find_widget(driver.context, "demo time");
    ASSERT_NE(slider, nullptr);
    // The position and width are copied out now, because the record describes the last frame drawn
    // and the drag below runs several more.
    const float left = slider->rect.Min.x;
    const float width = slider->rect.GetWidth();
    const float y = slider->rect.GetCenter().y;
    const ImGuiWindow* window = ImGui::FindWindowByName("replay viewer");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(width, window->Size.x - 16.0f);
    driver.press_at(ImVec2(left + width * 0.25f, y));
    EXPECT_EQ(frame(), Texts{});
    for (const float at : {0.5f, 0.75f, 0.9f}) {
        driver.point_at(ImVec2(left + width * at, y));
        EXPECT_EQ(frame(), Texts{});
    }
    // While this holds a value, the window shows the dragged time instead of the demo's clock.
    EXPECT_TRUE(viewer.dragged_seconds.has_value());
    EXPECT_TRUE(absent("1:05 / 2:00")) << "the time shown is the slider's while it is dragged";
    driver.release_at(ImVec2(left + width * 0.9f, y));
    const Texts released = frame();
    ASSERT_EQ(released.size(), 1u);
    ASSERT_TRUE(released[0].starts_with("demoseek ")) << released[0];
    const std::string seconds = released[0].substr(std::string_view("demoseek ").size());
    // Counts the point and what follows it: "108.00" has 6 characters with the point at index 3,
    // which leaves 3.
    EXPECT_EQ(seconds.size() - seconds.find('.'), 3u) << "two decimals: " << seconds;
    // Nine tenths of 120 seconds is 108. The 2 seconds of leeway are there because ImGui maps the
    // pointer onto the slider's width less its grab, not onto the full width.
    EXPECT_NEAR(std::stod(seconds), 0.9 * 120.0, 2.0);
    EXPECT_EQ(frame(), Texts{});
    EXPECT_FALSE(viewer.dragged_seconds.has_value());
    EXPECT_TRUE(shows("1:05 / 2:00")) << "the slider follows the clock again";
}

TEST_F(Viewer, TheCloseButtonAndTheToggle) {
    // The fixture starts with the window open, so the first toggle closes it. The leftovers set
    // while it is closed must be gone after the second.
    toggle_replay_viewer(viewer);
    EXPECT_FALSE(viewer.open);
    viewer.show_list = true;
    viewer.demos = {entry("stale", false)};
    toggle_replay_viewer(viewer);
    EXPECT_TRUE(viewer.open);
    EXPECT_FALSE(viewer.show_list);
    EXPECT_TRUE(viewer.demos.empty()) << "opening reads the list again";
}

TEST(PlayingDemoView, ComesFromThePlaybackAndTheScoreboard) {
    Playback playback;
    playback.name = "duel";
    playback.current_time_us = 65'500'000;
    playback.length_us = 120'000'000;
    playback.speed = 2.0f;
    playback.paused = true;
    std::vector<ScoreRow> rows(2);
    rows[0].slot = 4;
    rows[0].name = "alice";
    rows[1].slot = 1;
    rows[1].name = "bob";
    // The arguments after the playback are the server demo flag, the replay text flag, the view
    // mode, the rows and the followed slot. Players keep the order of the rows, slot 4 before slot
    // 1. The times and speed are exact as floats, 65,500,000 microseconds being 65.5 seconds, so
    // the whole struct can be compared with ==.
    const PlayingDemo demo = playing_demo_from(playback, true, false, 3, rows, 1);
    EXPECT_EQ(demo, (PlayingDemo{.name = "duel",
                                 .current_seconds = 65.5f,
                                 .length_seconds = 120.0f,
                                 .speed = 2.0f,
                                 .paused = true,
                                 .server_demo = true,
                                 .demo_hud = false,
                                 .view_mode = 3,
                                 .players = {{4, "alice"}, {1, "bob"}},
                                 .followed = 1}));
}

}  // namespace
}  // namespace varlo
