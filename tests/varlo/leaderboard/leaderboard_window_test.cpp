// The leaderboard panel on the headless driver: what it shows before the
// first reply, with rows and with none, the own-place line, each rating's
// text and colour, names shown exactly as received, only the rows in view
// laid out, and the two buttons' flags.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "server/backend/backend_records.hpp"
#include "tests/ui/ui_driver.hpp"
#include "varlo/leaderboard/leaderboard_window.hpp"

namespace varlo {
namespace {

// Holds the state the panel works on and draws it through the headless driver. Tests set last, run
// a frame, then inspect the recorded widgets, so frame() must come before any lookup.
struct PanelFixture {
    explicit PanelFixture(std::uint32_t height = 720) : driver(230, height) {}

    void frame() {
        driver.frame([&](ui::UiContext& context, Instant) {
            // The panel fills the whole display from its corner, so widget rectangles can be
            // compared directly with the driver's height.
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            // The panel changes shown and refresh in place, which is how the tests see button
            // presses.
            leaderboard_window(context, {shown, refresh, last});
            ImGui::End();
        });
    }
    // Runs the panel twice more after the driver's click, before the test reads the flags.
    void click(std::string_view label) {
        driver.click(label);
        frame();
        frame();
    }
    // Labels come in the order they were recorded, so comparing the full list catches extra or
    // reordered widgets as well as missing ones.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const ui::WidgetRecord& widget : ui::frame_widgets(driver.context).widgets) out.push_back(widget.label);
        return out;
    }
    const ui::WidgetRecord* widget(std::string_view label) { return ui::find_widget(driver.context, label); }

    ui::testing::UiDriver driver;
    bool shown = true;
    bool refresh = false;
    std::optional<Leaderboard> last;
};

TEST(LeaderboardWindow, BeforeTheFirstReplyOnlyTheTopBarAndTheAbsentText) {
    PanelFixture f;
    f.frame();
    EXPECT_EQ(f.labels(), (std::vector<std::string>{"lg duel", "x", "refresh", std::string(leaderboard_absent_text)}));
    // "x" at the far right, "refresh" to its left.
    EXPECT_GT(f.widget("x")->rect.Min.x, f.widget("refresh")->rect.Max.x);
    EXPECT_NEAR(f.widget("x")->rect.Min.y, f.widget("refresh")->rect.Min.y, 0.5f);
}

TEST(LeaderboardWindow, RowsThenTheOwnPlaceAndNobodyYetAboveAnEmptyGrid) {
    PanelFixture f;
    // The tier comes from the peak and the number from the current rating: a peak of 2650 gives
    // "gm" beside 2612. Ratings are rounded, so 1999.5 shows as 2000, and without a peak there is
    // no tier.
    f.last = Leaderboard{{{1, "ace", 2612.4, 2650.0}, {2, "bee", 1999.5, std::nullopt}}, std::nullopt};
    f.frame();
    EXPECT_EQ(f.labels(), (std::vector<std::string>{"lg duel", "x", "refresh", "1", "gm \u00b7 2612", "ace", "2",
                                                    "2000", "bee", "leaderboard rows",
                                                    "you: sign in to see your place"}));
    // A reply with no players differs from having no reply: the text changes to nobody_yet_text
    // and the empty grid is still laid out.
    f.last = Leaderboard{{}, MyPlace{3, 1512.0, false, std::nullopt}};
    f.frame();
    EXPECT_EQ(f.labels(), (std::vector<std::string>{"lg duel", "x", "refresh", std::string(nobody_yet_text),
                                                    "leaderboard rows", "you: #3 \u00b7 1512"}));
    // The grid's area leaves 24 points under it.
    const float grid_bottom = f.widget("leaderboard rows")->rect.Max.y;
    // With a reserve of 24 and 8 below it, the grid should end near 688 in a 720-point panel.
    EXPECT_NEAR(grid_bottom, 720.0f - 8.0f - leaderboard_grid_reserve, 1.0f);
}

TEST(LeaderboardWindow, TheOwnPlaceLine) {
    EXPECT_EQ(own_place_text(std::nullopt), "you: sign in to see your place");
    // A provisional rating gains a question mark, and without a place the line says when one will
    // come. The place and tier parts are left out when absent, so the last case shows all of them
    // together.
    EXPECT_EQ(own_place_text(MyPlace{std::nullopt, 1480.4, true, std::nullopt}), "you: 1480? (placed once settled)");
    EXPECT_EQ(own_place_text(MyPlace{3, 1512.0, false, std::nullopt}), "you: #3 \u00b7 1512");
    EXPECT_EQ(own_place_text(MyPlace{7, 2301.0, true, 2301.0}), "you: #7 \u00b7 m \u00b7 2301?");
}

TEST(LeaderboardWindow, RowRatingsCarryTheirTierColourAndNeverAQuestionMark) {
    struct Case {
        double rating;
        std::optional<double> peak;
        std::string text;
        ImU32 colour;
    };
    // Tiers depend on the peak alone: 2200 earns "cm" but 2199.9 does not, and a rating of 2600
    // with no peak stays plain. The last two rows cover the limits of the number, where 70000 is
    // capped at 65535 and NaN becomes 0.
    const std::vector<Case> cases{
        {2100.0, 2200.0, "cm \u00b7 2100", IM_COL32(79, 209, 165, 255)},
        {2100.0, 2199.9, "2100", IM_COL32(220, 220, 220, 255)},
        {2600.0, std::nullopt, "2600", IM_COL32(220, 220, 220, 255)},
        {2300.0, 2300.0, "m \u00b7 2300", IM_COL32(90, 169, 255, 255)},
        {2400.0, 2499.0, "im \u00b7 2400", IM_COL32(180, 140, 255, 255)},
        {2500.0, 2500.0, "gm \u00b7 2500", IM_COL32(242, 193, 78, 255)},
        {70000.0, std::nullopt, "65535", IM_COL32(220, 220, 220, 255)},
        {std::nan(""), std::nullopt, "0", IM_COL32(220, 220, 220, 255)},
    };
    for (const Case& c : cases) {
        PanelFixture f;
        f.last = Leaderboard{{{1, "p", c.rating, c.peak}}, std::nullopt};
        f.frame();
        EXPECT_TRUE(f.driver.shows(c.text)) << c.text;
        // The colour is checked through rating_of, since the recorded widgets are searched here by
        // text.
        const Rating rating = rating_of(RatingReply{c.rating, false, c.peak, {}});
        EXPECT_EQ(rating_colour(rating), c.colour) << c.text;
    }
    PanelFixture provisional;
    // The row and the own place share the rating 1500, so the question mark can only come from the
    // own place's provisional flag.
    provisional.last = Leaderboard{{{1, "p", 1500.0, std::nullopt}}, MyPlace{std::nullopt, 1500.0, true, std::nullopt}};
    provisional.frame();
    EXPECT_TRUE(provisional.driver.shows("1500"));
    EXPECT_TRUE(provisional.driver.shows("you: 1500? (placed once settled)"));
}

TEST(LeaderboardWindow, NamesAreShownAsReceivedWithControlCharactersReplaced) {
    PanelFixture f;
    // Each name tests a different hazard: "##" is ImGui's label separator, "%s%n" would be read as
    // directives if used as a format string, the line feed could split a row, and \xff is not
    // valid UTF-8. The negative place must appear unchanged.
    f.last = Leaderboard{{{1, "a##b", 1500.0, std::nullopt}, {2, "%s%n", 1500.0, std::nullopt},
                          {3, "line\nbreak", 1500.0, std::nullopt}, {-4, "bad\xff", 1500.0, std::nullopt}},
                         std::nullopt};
    f.frame();
    const std::vector<std::string> labels = f.labels();
    const auto has = [&](std::string_view text) { return std::ranges::find(labels, text) != labels.end(); };
    // The recorder cuts its own labels at "##"; what was drawn is whole.
    EXPECT_TRUE(has("%s%n"));
    EXPECT_TRUE(has("line\ufffdbreak"));
    EXPECT_TRUE(has("bad\ufffd"));
    EXPECT_TRUE(has("-4"));
    EXPECT_EQ(shown_name("a##b"), "a##b");
    // The input is a tab followed by "here" and a delete character, and both control characters
    // become U+FFFD.
    EXPECT_EQ(shown_name("tab\there\x7f"), "tab\ufffdhere\ufffd");
    // Each row on a line of its own: the line feed does not break the grid.
    EXPECT_LT(f.widget("2")->rect.Max.y, f.widget("3")->rect.Min.y + 0.5f);
    // Equal heights show that the replaced line feed left the name on one line.
    EXPECT_NEAR(f.widget("line\ufffdbreak")->rect.GetHeight(), f.widget("%s%n")->rect.GetHeight(), 0.5f);
}

TEST(LeaderboardWindow, OnlyTheRowsInViewAreLaidOut) {
    PanelFixture f;
    Leaderboard many;
    // Far more rows than 720 points can hold, so laying out all of them would record well over the
    // 200 labels allowed below.
    for (int i = 1; i <= 10000; ++i) many.players.push_back({i, fmt::format("player{}", i), 1500.0, std::nullopt});
    f.last = many;
    f.frame();
    EXPECT_TRUE(f.driver.shows("player1"));
    EXPECT_FALSE(f.driver.shows("player10000"));
    EXPECT_LT(f.labels().size(), 200u);
}

TEST(LeaderboardWindow, CloseClearsTheFlagAndRefreshSetsTheRequest) {
    PanelFixture f;
    f.frame();
    f.click("refresh");
    EXPECT_TRUE(f.refresh);
    EXPECT_TRUE(f.shown);
    // The panel leaves the request set, so the test clears it here. The last check can then show
    // that closing does not also ask for a refresh.
    f.refresh = false;
    // Resting the pointer on "x" for two frames brings up its "close" hint without pressing it.
    f.driver.point_at(f.widget("x")->rect.GetCenter());
    f.frame();
    f.frame();
    EXPECT_TRUE(f.driver.shows("close"));
    f.click("x");
    EXPECT_FALSE(f.shown);
    EXPECT_FALSE(f.refresh);
}

}  // namespace
}  // namespace varlo
