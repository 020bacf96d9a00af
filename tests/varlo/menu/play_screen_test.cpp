// The play screen: its texts in drawing order, the map combo (face, list,
// choice), the commands each row queues, the servers row's tab change, and
// map names that would not stay one word of the map command.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <limits>

#include "tests/ui/ui_driver.hpp"
#include "varlo/menu/play_screen.hpp"

namespace varlo {
namespace {

using ui::testing::UiDriver;

// Holds what the play screen reads and changes between frames, with a headless driver to draw it.
// outgoing is never cleared by frame, so commands pile up until a test empties it, whereas shown
// covers the last frame only.
struct PlayScreen {
    UiDriver driver;
    MenuTab tab = MenuTab::play;
    std::vector<std::string> maps{"square"};
    std::string chosen = "square";
    ui::ScreenReveal reveal = body_reveal_at(Instant{});
    std::vector<std::string> outgoing;
    std::vector<std::string> shown;

    void frame() {
        shown.clear();
        // Collects each text as it is submitted, which gives the drawing order. The window check
        // leaves out texts of other windows, such as the combo's open list.
        ui::set_submitted_text_listener([&](std::string_view s) {
            if (std::string_view(ImGui::GetCurrentWindow()->Name) == "body") shown.emplace_back(s);
        });
        driver.frame([&](ui::UiContext& context, Instant now) {
            // The reveal must be brought to the current time before the screen is drawn, since the
            // screen draws its texts by it.
            ui::update_reveal(reveal.state, now);
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1280, 720});
            ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
            play_screen(context, tab, maps, chosen, reveal, outgoing);
            ImGui::End();
        });
        // The listener captures this object, so it is removed before the object can go away.
        ui::set_submitted_text_listener({});
    }
    void click(std::string_view label) {
        driver.click(label);
        frame();
        frame();
    }
    // Opens the combo and picks a name from its list.
    void pick(std::string_view name) {
        click("map");
        frame();  // the list's window is placed once it has been measured
        ASSERT_TRUE(driver.shows(name)) << name;
        click(name);
    }
};

TEST(PlayScreen, TextsInDrawingOrder) {
    PlayScreen screen;
    screen.frame();
    const std::vector<std::string> expected{"play offline",
                                            "  map       ",
                                            "square",
                                            "> play    ",
                                            "lg duel on this map, on your own",
                                            "> practice",
                                            "checkpoints (f / r), run timer, addbot, timescale",
                                            "play online",
                                            "> servers ",
                                            "find a server to join"};
    EXPECT_EQ(screen.shown, expected);
    // The widget is recorded as "map", not under the padded text drawn beside it, and tests click
    // it by that name.
    EXPECT_TRUE(ui::find_widget(screen.driver.context, "map")->senses_clicks);
    EXPECT_TRUE(screen.outgoing.empty());
}

TEST(PlayScreen, TheBodyRevealScramblesItsTextsInDrawingOrder) {
    PlayScreen screen;
    screen.reveal.state.rate = 10.0f;  // ten characters a second
    screen.reveal.state.lead = 0.0f;
    screen.reveal.state.start = Instant{} + std::chrono::milliseconds(16);
    for (int i = 0; i < 89; ++i) screen.frame();  // 1.408 s after the start: 14 characters
    // The 14 characters are spent across the texts in order: "play offline" takes 12, and the two
    // left over reach the leading spaces of the map label. Later texts are not submitted at all.
    ASSERT_EQ(screen.shown.size(), 2u);
    EXPECT_EQ(screen.shown[0], "play offline");
    EXPECT_EQ(screen.shown[1], "  ");
}

TEST(PlayScreen, RowsQueueTheModeThenTheQuotedMap) {
    const struct {
        const char* row;
        std::vector<std::string> queued;
    } cases[] = {
        {"> play    ", {"g_mode lgduel", "map \"square\""}},
        {"> practice", {"g_mode practice", "map \"square\""}},
        {"> servers ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // A fresh screen for every case, because queued commands and a changed tab would otherwise
        // carry over into the next one.
        PlayScreen screen;
        screen.frame();
        screen.click(c.row);
        EXPECT_EQ(screen.outgoing, c.queued);
        // The servers row is the one case without commands, and it changes the tab instead; the
        // other rows must leave the tab alone.
        EXPECT_EQ(screen.tab, c.queued.empty() ? MenuTab::servers : MenuTab::play);
    }
}

TEST(PlayScreen, APickedMapIsUsedInOneFrameAndSurvivesARefreshWithoutIt) {
    PlayScreen screen;
    screen.maps = {"square", "pul1duel-oa", "oa_dm1"};
    screen.frame();
    screen.pick("pul1duel-oa");
    EXPECT_EQ(screen.chosen, "pul1duel-oa");
    screen.driver.click("> practice");
    screen.frame();
    screen.frame();
    EXPECT_EQ(screen.outgoing, (std::vector<std::string>{"g_mode practice", "map \"pul1duel-oa\""}));

    // The refreshed list no longer has the chosen map. The choice is a string of its own rather
    // than an index into maps, so it stays on the combo's face and is still played.
    screen.maps = {"square", "oa_dm1"};
    screen.outgoing.clear();
    screen.frame();
    EXPECT_NE(std::find(screen.shown.begin(), screen.shown.end(), "pul1duel-oa"), screen.shown.end());
    screen.click("> play    ");
    EXPECT_EQ(screen.outgoing, (std::vector<std::string>{"g_mode lgduel", "map \"pul1duel-oa\""}));
}

TEST(PlayScreen, TheListIsInOrderWithTheChosenSelected) {
    PlayScreen screen;
    // The semicolon name is harmless inside quotes and stays in the list, while the names with a
    // quote and a line break check the filter.
    screen.maps = {"square", "b;bind mouse1 quit", "c\"d", "e\nf", "g"};
    screen.frame();
    screen.click("map");
    screen.frame();
    std::vector<std::string> listed;
    // The records of the last frame are in drawing order, so filtering for selectables gives the
    // open list from top to bottom.
    for (const ui::WidgetRecord& w : ui::frame_widgets(screen.driver.context).widgets) {
        if (w.kind == ui::WidgetKind::selectable) listed.push_back(w.label);
    }
    // A quote or a line break would end the map's word: those are left out.
    EXPECT_EQ(listed, (std::vector<std::string>{"square", "b;bind mouse1 quit", "g"}));
    // Clicking the chosen one changes nothing.
    screen.click("square");
    EXPECT_EQ(screen.chosen, "square");
    screen.frame();
    EXPECT_FALSE(screen.driver.shows("g"));  // the list closed
    screen.pick("b;bind mouse1 quit");
    screen.click("> play    ");
    EXPECT_EQ(screen.outgoing, (std::vector<std::string>{"g_mode lgduel", "map \"b;bind mouse1 quit\""}));
}

TEST(PlayScreen, MapCommandKeepsTheNameOneWord) {
    EXPECT_EQ(map_command("square"), "map \"square\"");
    // Neither the command separator nor the comment marker counts inside the quotes, so the name
    // goes in unchanged.
    EXPECT_EQ(map_command("x;quit//y"), "map \"x;quit//y\"");
    EXPECT_TRUE(offers_map("x;quit"));
    EXPECT_FALSE(offers_map("a\"b"));
    // A carriage return is refused just like a newline.
    EXPECT_FALSE(offers_map("a\rb"));
    EXPECT_FALSE(offers_map("a\nb"));
}

}  // namespace
}  // namespace varlo
