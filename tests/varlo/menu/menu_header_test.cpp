// The menu header: the status line by account state (texts and colours),
// the signed-in items right to left, the rating as the header builds it,
// and the tabs and leaderboard switch under clicks.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/ui/ui_driver.hpp"
#include "varlo/menu/menu_header.hpp"

namespace varlo {
namespace {

using ui::testing::UiDriver;

// Draws the menu header in an ImGui frame and checks its texts, colours, positions and reactions
// to clicks. A test sets the account or leaderboard state on screen, calls frame(), then looks up
// widgets by label and reads their rectangles, or the colours drawn inside them. Those lookups see
// the frame drawn last, so a change to screen shows up only after another frame(). Clicks need a
// first frame too, since they find their target by label. The rating test draws nothing and calls
// the formatting functions directly.
struct Header {
    UiDriver driver;
    MenuScreen screen = create_menu_screen(Instant{}, "https://backend.test");
    ui::UiFrameOutput output;

    void frame() {
        output = driver.frame([&](ui::UiContext& context, Instant) {
            // A fixed origin and width let the tests work out the right edge as 1280 minus the
            // window padding.
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1280, 80});
            // Without NoBackground the window's own fill would put vertices in the output, and
            // colours_in compares whole sets of colours.
            ImGui::Begin("header", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            menu_header(context, screen);
            ImGui::End();
        });
    }
    // A missing label fails the test but still returns an empty record, so the remaining checks
    // run instead of dereferencing null.
    const ui::WidgetRecord& widget(std::string_view label) {
        const ui::WidgetRecord* found = ui::find_widget(driver.context, label);
        if (found == nullptr) ADD_FAILURE() << "no widget " << label;
        static const ui::WidgetRecord none;
        return found != nullptr ? *found : none;
    }
    // The colours of the glyphs drawn inside a widget's rectangle.
    std::set<std::array<std::uint8_t, 4>> colours_in(const ImRect& rect) {
        std::set<std::array<std::uint8_t, 4>> colours;
        for (const UiClippedPrimitive& primitive : output.primitives) {
            const auto* mesh = std::get_if<UiMesh>(&primitive.primitive);
            if (mesh == nullptr) continue;
            for (const UiVertex& v : mesh->vertices) {
                // Fully transparent vertices are left out, as the soft edges of antialiased shapes
                // would otherwise add colours nobody sees. Contains takes the minimum edge in and
                // leaves the maximum edge out.
                if (rect.Contains(ImVec2(v.x, v.y)) && v.colour[3] != 0) colours.insert(v.colour);
            }
        }
        return colours;
    }
};

std::array<std::uint8_t, 4> rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }

TEST(MenuHeader, StatusTextAndColourByAccountState) {
    const struct {
        AccountStatus::State state;
        // Decides between "online" and "offline" for the two not_signed_in rows, which are
        // otherwise the same.
        bool backend_answered;
        const char* text;
        std::array<std::uint8_t, 4> colour;
    } cases[] = {
        {AccountStatus::State::connecting, false, "connecting...", rgb(128, 128, 128)},
        {AccountStatus::State::offline, false, "offline \u00b7 varlo servers not reachable", rgb(160, 160, 160)},
        {AccountStatus::State::not_signed_in, true, "online \u00b7 not signed in (login in the console)",
         rgb(160, 160, 160)},
        // Not signed in, and the backend gave no answer since it last
        // failed (or was never asked): not online.
        {AccountStatus::State::not_signed_in, false, "offline \u00b7 not signed in (login in the console)",
         rgb(160, 160, 160)},
        {AccountStatus::State::signed_in, true, "online \u00b7 signed in through steam", rgb(110, 200, 120)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new header for each case, so no layout or account state carries over from the row
        // before.
        Header header;
        header.screen.account_status = AccountStatus{c.state, "ana", c.backend_answered};
        header.frame();
        header.frame();
        const ui::WidgetRecord& status = header.widget(c.text);
        // The whole set is compared, so one visible vertex of a second colour inside the rectangle
        // fails the case.
        EXPECT_EQ(header.colours_in(status.rect), (std::set<std::array<std::uint8_t, 4>>{c.colour}));
        // Against the right edge, "varlo" at the left in white.
        EXPECT_NEAR(status.rect.Max.x, 1280.0f - ImGui::GetStyle().WindowPadding.x, 1.0f);
        const ui::WidgetRecord& name = header.widget("varlo");
        EXPECT_EQ(header.colours_in(name.rect), (std::set<std::array<std::uint8_t, 4>>{rgb(255, 255, 255)}));
        EXPECT_LT(name.rect.Max.x, status.rect.Min.x);
        EXPECT_EQ(name.rect.Min.y, status.rect.Min.y);
    }
}

TEST(MenuHeader, SignedInItemsStandBeforeTheStatusRightToLeft) {
    Header header;
    header.screen.account_status = AccountStatus{AccountStatus::State::signed_in, "ana"};
    header.frame();
    EXPECT_TRUE(header.driver.shows("ana"));  // no reply yet: only the name
    EXPECT_FALSE(header.driver.shows("1500?"));
    // Position 7, rating 2203.5, provisional, peak 2250. The rating rounds to 2204, the peak gives
    // "cm" and the provisional flag adds the "?", hence "cm · 2204?". The list of rows is empty,
    // so the player's own place has to be enough to show both items.
    header.screen.last_leaderboard = Leaderboard{{}, MyPlace{7, 2203.5, true, 2250.0}};
    header.frame();
    // Left edges are copied out as plain numbers and compared below: name, rating, place, status
    // from left to right.
    const float status = header.widget("online \u00b7 signed in through steam").rect.Min.x;
    const float place = header.widget("#7").rect.Min.x;
    const float rating = header.widget("cm \u00b7 2204?").rect.Min.x;
    const float name = header.widget("ana").rect.Min.x;
    EXPECT_LT(name, rating);
    EXPECT_LT(rating, place);
    EXPECT_LT(place, status);
    EXPECT_EQ(header.colours_in(header.widget("ana").rect), (std::set<std::array<std::uint8_t, 4>>{rgb(255, 255, 255)}));

    // No position: no "#" item.
    header.screen.last_leaderboard->me->position.reset();
    header.frame();
    EXPECT_TRUE(header.driver.shows("cm \u00b7 2204?"));
    // Looks through every widget of the frame, so a place item with any number would be caught,
    // not just "#7".
    for (const ui::WidgetRecord& w : ui::frame_widgets(header.driver.context).widgets) EXPECT_NE(w.label[0], '#');

    // Signed out: name, rating and place go at once.
    header.screen.account_status = AccountStatus{AccountStatus::State::not_signed_in, "", true};
    // The test leaves last_leaderboard set, so the account state alone has to hide the rating.
    header.frame();
    EXPECT_FALSE(header.driver.shows("ana"));
    EXPECT_FALSE(header.driver.shows("cm \u00b7 2204?"));
    EXPECT_TRUE(header.driver.shows("online \u00b7 not signed in (login in the console)"));
}

TEST(MenuHeader, RatingRoundedClampedAndTieredByThePeak) {
    // The title follows the peak and not the current rating: 1500 with a peak of 2500 is "gm",
    // while 2600 without a peak has no title. The bounds are inclusive, as a peak of 2200.0 gives
    // "cm" and 2199.9 gives none. The number is rounded, 2100.5 to 2101 and 2100.4 to 2100, then
    // kept within 0 to 65535; NaN becomes 0.
    const struct {
        double rating;
        std::optional<double> peak;
        bool provisional;
        const char* text;
    } cases[] = {
        {2100.5, 2200.0, false, "cm \u00b7 2101"},  {2100.4, 2199.9, false, "2100"},
        {2600.0, std::nullopt, false, "2600"},    {1500.0, 2300.0, true, "m \u00b7 1500?"},
        {1500.0, 2400.0, false, "im \u00b7 1500"}, {1500.0, 2500.0, false, "gm \u00b7 1500"},
        {70000.0, std::nullopt, false, "65535"},  {-3.0, std::nullopt, false, "0"},
        {std::nan(""), std::nullopt, false, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // MyPlace takes the provisional flag before the peak, the other way round from the case
        // table.
        EXPECT_EQ(format_rating(header_rating(MyPlace{1, c.rating, c.provisional, c.peak})), c.text);
    }
}

TEST(MenuHeader, TabsOpenOnClickAndTheOpenOneDoesNothing) {
    Header header;
    header.frame();
    for (std::string_view label : menu_tab_labels) EXPECT_TRUE(header.driver.shows(label));
    // Left to right in their order, on one row with the leaderboard switch at the right edge.
    for (std::size_t i = 1; i < menu_tab_labels.size(); ++i) {
        // Neighbouring tabs may touch but not overlap.
        EXPECT_LE(header.widget(menu_tab_labels[i - 1]).rect.Max.x, header.widget(menu_tab_labels[i]).rect.Min.x);
    }
    EXPECT_EQ(header.widget("leaderboard").rect.Min.y, header.widget("play").rect.Min.y);
    // A selectable's rectangle takes half the item spacing on each side.
    const ImGuiStyle& style = ImGui::GetStyle();
    // With a padding of 8 and a spacing of 8, for example, the edge would be at 1280 - 8 + 4 =
    // 1276.
    EXPECT_NEAR(header.widget("leaderboard").rect.Max.x, 1280.0f - style.WindowPadding.x + style.ItemSpacing.x * 0.5f,
                1.0f);
    EXPECT_TRUE(header.widget("servers").senses_clicks);

    // The frame drawn above has to come first, as the click looks for "play" by its label. Two
    // frames then run before the tab is read.
    header.driver.click("play");
    header.frame();
    header.frame();
    EXPECT_EQ(header.screen.tab, MenuTab::play);
    header.driver.click("settings");
    header.frame();
    header.frame();
    EXPECT_EQ(header.screen.tab, MenuTab::settings);
    header.driver.click("console");
    header.frame();
    header.frame();
    EXPECT_EQ(header.screen.tab, MenuTab::console);
}

TEST(MenuHeader, LeaderboardSwitchFlipsOnEachClick) {
    Header header;
    // The list starts open, so the first click has to close it and the second to open it again. A
    // switch that could only close would fail at the last check.
    EXPECT_TRUE(header.screen.leaderboard_open);
    header.frame();
    header.driver.click("leaderboard");
    header.frame();
    header.frame();
    EXPECT_FALSE(header.screen.leaderboard_open);
    header.driver.click("leaderboard");
    header.frame();
    header.frame();
    EXPECT_TRUE(header.screen.leaderboard_open);
}

}  // namespace
}  // namespace varlo
