// The browser's screen on the headless toolkit, driven as a player would:
// tabs, sorting, filters, rows clicked and double-clicked by their text,
// the action row, the floating window, and servers' texts shown exactly as
// they came.

#include "varlo/browser/browser_window.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/varlo/browser/browser_fixture.hpp"
#include "tests/ui/ui_driver.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/browser/master_list.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using ui::testing::UiDriver;

SocketAddress server(std::uint16_t port) { return SocketAddress::ipv4({127, 0, 0, 1}, port); }

// The version is this build's own tag, so the row is not marked as another version, and one player
// of two keeps it visible under the "not empty" filter. Tests change single fields from this base.
ServerEntryInfo info_named(std::string name) {
    ServerEntryInfo info;
    info.name = std::move(name);
    info.map = "dm17";
    info.mode = "lgduel";
    info.netmode = "q3";
    info.version = std::string(version_tag);
    info.players = 1;
    info.max_players = 2;
    info.tick = 250;
    return info;
}

// Holds a browser and the driver that draws it. Clicks look a widget up by its label in the frame
// last drawn, so a test draws a frame after changing the browser and before clicking or checking
// what is shown.
class BrowserScreen : public ::testing::Test {
protected:
    BrowserScreen() { browser.source = ServerSource::community; }

    // Adds a community row with a fixed 12 ms ping. Callers keep the returned reference while
    // adding further rows, so the table must not move its entries when it grows.
    ServerEntry& listed(std::uint16_t port, std::optional<ServerEntryInfo> info) {
        ServerEntry& entry = add_entry(browser, server(port));
        entry.listed = true;
        if (info) entry.info = std::move(*info);
        entry.ping = 12ms;
        return entry;
    }

    // One frame of the body filling the screen, as the main menu's tab has it.
    std::optional<SocketAddress> body_frame() {
        std::optional<SocketAddress> join;
        driver.frame([&](ui::UiContext& context, Instant) {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(1280.0f, 720.0f));
            ImGui::Begin("area", nullptr, ImGuiWindowFlags_NoDecoration);
            join = server_browser_body(context, browser);
            ImGui::End();
        });
        return join;
    }

    // Clicks a widget of the last frame: press, release; the join request
    // of the release's frame.
    std::optional<SocketAddress> click(std::string_view label) {
        // The label has to be on screen already. The first frame's result is dropped, so only a
        // join asked for in the second one reaches the caller.
        driver.click(label);
        body_frame();
        return body_frame();
    }

    // The labels come in the order the widgets were recorded, which lets a test compare tabs,
    // column heads and cells as one list.
    std::vector<std::string> labels_of(ui::WidgetKind kind) {
        std::vector<std::string> labels;
        for (const ui::WidgetRecord& record : ui::frame_widgets(driver.context).widgets) {
            if (record.kind == kind) labels.push_back(record.label);
        }
        return labels;
    }

    UiDriver driver;
    ServerBrowser browser;
};

TEST_F(BrowserScreen, TabsHeadRowAndCells) {
    ServerEntryInfo info = info_named("alpha duel");
    info.password = true;
    info.ranked = true;
    listed(1, info);
    body_frame();
    for (const char* tab : {"official", "community", "favourites", "history"}) EXPECT_TRUE(driver.shows(tab)) << tab;
    const std::vector<std::string> cells = labels_of(ui::WidgetKind::selectable);
    // Four tabs, then nine column heads, then the nine cells of the single row. "pw" stands twice,
    // once as a head and once as the cell of a server with a password, and the closing "yes" is
    // the ranked cell.
    const std::vector<std::string> expected{"official", "community", "favourites", "history", "pw",      "name",
                                            "map",      "mode",      "players",    "ping ^",  "tick",    "netmode",
                                            "ranked",   "pw",        "alpha duel", "dm17",    "lgduel",  "1 / 2",
                                            "12",       "250",       "q3",         "yes"};
    EXPECT_EQ(cells, expected);
    // The only entry was marked as listed but not as official, so this tab has nothing to show.
    click("official");
    EXPECT_EQ(browser.source, ServerSource::official);
    body_frame();
    EXPECT_TRUE(driver.shows("no servers match"));
}

TEST_F(BrowserScreen, RowsWithoutInfoShowTheAddressAndWhetherItIsAsked) {
    browser.source = ServerSource::favourites;
    browser.favourites = {server(1), server(2)};
    // A send time without info is what makes the row say "asking..."; the second entry has neither
    // and says "no answer".
    add_entry(browser, server(1)).sent_at = Instant{} + 1s;
    add_entry(browser, server(2));
    body_frame();
    EXPECT_TRUE(driver.shows("127.0.0.1:1"));
    EXPECT_TRUE(driver.shows("asking..."));
    EXPECT_TRUE(driver.shows("no answer"));
    EXPECT_TRUE(cell_is_grey(browser.entries.at(server(2)), BrowserColumn::map));
    // The name column holds the address when there is no info, and it stays in the normal colour
    // while the map cell is grey.
    EXPECT_FALSE(cell_is_grey(browser.entries.at(server(2)), BrowserColumn::name));
}

TEST_F(BrowserScreen, AServerOfAnotherVersionIsGreyAndStillJoins) {
    ServerEntryInfo info = info_named("alpha");
    // Any text other than version_tag would do: the row gets the "(other version)" suffix and
    // turns grey.
    info.version = "0.0.3-p16";
    ServerEntry& entry = listed(1, info);
    const ServerEntry& current = listed(2, info_named("beta"));
    body_frame();
    EXPECT_TRUE(driver.shows("alpha (other version)"));
    EXPECT_TRUE(driver.shows("beta"));
    for (std::uint8_t column = 0; column < 9; ++column) {
        // int{column} makes a failure print the column as a number; a std::uint8_t would be
        // streamed as a character.
        EXPECT_TRUE(cell_is_grey(entry, static_cast<BrowserColumn>(column))) << int{column};
    }
    EXPECT_FALSE(cell_is_grey(current, BrowserColumn::name));
    // The suffix is part of the label, so the click needs the whole shown text. This click only
    // selects; the join comes from the button.
    click("alpha (other version)");
    EXPECT_EQ(browser.selected, server(1));
    EXPECT_EQ(click("join"), server(1));
}

TEST_F(BrowserScreen, ServersTextsShowAsSentAndEachRowSelectsOnlyItself) {
    // ImGui hides a label's text from "##" on, so a name passed straight through as a label would
    // show as "a" and look like the third server.
    listed(1, info_named("a##b"));
    // This name would be read as a conversion if it were ever used as a printf format.
    listed(2, info_named("x%sy"));
    listed(3, info_named("a"));
    listed(4, info_named("l\nm"));
    browser.sort_column = BrowserColumn::name;
    body_frame();
    EXPECT_TRUE(driver.shows("a##b"));
    EXPECT_TRUE(driver.shows("x%sy"));
    // The line break is the one character here not shown as sent: the three bytes of U+FFFD stand
    // in its place, which keeps the row on one line.
    EXPECT_TRUE(driver.shows("l\xEF\xBF\xBDm"));
    click("a##b");
    EXPECT_EQ(browser.selected, server(1));
    // Must pick port 3 and not port 1, whose name also starts with "a".
    click("a");
    EXPECT_EQ(browser.selected, server(3));
    click("x%sy");
    EXPECT_EQ(browser.selected, server(2));
    // Two rows never share a cell's identity.
    std::vector<ImGuiID> ids;
    for (const ui::WidgetRecord& record : ui::frame_widgets(driver.context).widgets) {
        if (record.kind == ui::WidgetKind::selectable) ids.push_back(record.id);
    }
    // adjacent_find only sees equal neighbours, so the ids are sorted first to bring duplicates
    // together.
    std::ranges::sort(ids);
    EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end());
}

TEST_F(BrowserScreen, ColumnHeadsSortAndTheHistoryTabReturnsToItsOrder) {
    browser.source = ServerSource::history;
    listed(1, info_named("a")).ping = 30ms;
    listed(2, info_named("b")).ping = 10ms;
    browser.history = {server(2), server(1)};
    body_frame();
    // The list starts sorted by ping, ascending, so a click on that same head reverses the
    // direction instead of choosing a column.
    click("ping ^");
    EXPECT_TRUE(browser.sort_descending);
    // The mark is part of the head's label, so a frame with "ping v" has to be drawn before the
    // next click can find it.
    body_frame();
    EXPECT_TRUE(driver.shows("ping v"));
    click("ping v");
    EXPECT_FALSE(browser.sort_descending);
    // Choosing another column changes sort_column, and the new head carries the ascending mark.
    click("name");
    EXPECT_EQ(browser.sort_column, BrowserColumn::name);
    body_frame();
    EXPECT_TRUE(driver.shows("name ^"));
}

TEST_F(BrowserScreen, AFilteredOutSelectionCountsAsNoneUntilTheFilterGoes) {
    listed(1, info_named("alpha"));
    browser.selected = server(1);
    body_frame();
    EXPECT_TRUE(driver.shows("add to favourites"));
    // With this filter on, dropping the players to 0 hides the selected row without touching
    // browser.selected.
    browser.filters.not_empty = true;
    ServerEntryInfo empty = info_named("alpha");
    empty.players = 0;
    browser.entries.at(server(1)).info = empty;
    body_frame();
    EXPECT_FALSE(driver.shows("add to favourites"));
    EXPECT_FALSE(driver.shows("remove from favourites"));
    // The join button acts on the selection only while its row is visible, so the click gives no
    // address although the selection is still stored.
    EXPECT_EQ(click("join"), std::nullopt);
    EXPECT_EQ(browser.selected, server(1));
    // Clicking the ticked filter turns it off. The row returns, and the old selection works again
    // without a new click on it.
    click("not empty");
    EXPECT_FALSE(browser.filters.not_empty);
    EXPECT_TRUE(driver.shows("add to favourites"));
    EXPECT_EQ(click("join"), server(1));
}

TEST_F(BrowserScreen, TheModeMenuListsAnyThenTheTablesModes) {
    ServerEntryInfo practice = info_named("a");
    practice.mode = "practice";
    listed(1, practice);
    // Two servers share the mode "lgduel" and were added after the "practice" one, so the menu has
    // to drop the duplicate and put the modes in order: "any", "lgduel", "practice".
    listed(2, info_named("b"));
    listed(3, info_named("c"));
    body_frame();
    click("mode filter");
    body_frame();
    const std::vector<std::string> shown = labels_of(ui::WidgetKind::selectable);
    // The tabs, heads and cells are selectables too, so the menu's items are looked for from "any"
    // on.
    const auto any = std::ranges::find(shown, "any");
    ASSERT_LE(any + 3, shown.end());
    EXPECT_EQ(std::vector(any, any + 3), (std::vector<std::string>{"any", "lgduel", "practice"}));
    click("practice");
    EXPECT_EQ(browser.filters.mode, "practice");
    // The filter applies in the frame it changed.
    EXPECT_FALSE(driver.shows("b"));
    EXPECT_TRUE(driver.shows("a"));
}

TEST_F(BrowserScreen, EmptyListsSayWhy) {
    browser.source = ServerSource::favourites;
    // A channel in list_fetch is what marks a fetch as under way. Nothing is ever sent on it, and
    // its text takes precedence over the one for empty favourites.
    browser.list_fetch = Channel<ServerListResult>();
    body_frame();
    EXPECT_TRUE(driver.shows("getting the server list..."));
    browser.list_fetch.reset();
    body_frame();
    EXPECT_TRUE(driver.shows("no favourites yet: select a server and press add to favourites"));
    browser.source = ServerSource::history;
    body_frame();
    EXPECT_TRUE(driver.shows("no servers joined yet"));
    // The history now has an address but the table has no entry for it, so the text changes from
    // "no servers joined yet" to "no servers match".
    browser.history = {server(9)};
    body_frame();
    EXPECT_TRUE(driver.shows("no servers match"));
}

TEST_F(BrowserScreen, TheFavouritesTabAddsATypedServer) {
    testing::FakeClock clock;
    browser.clock = &clock;
    browser.source = ServerSource::favourites;
    body_frame();
    EXPECT_TRUE(driver.shows("add a server:"));
    // No port is typed; the status and the stored favourite show that 27950 is filled in.
    browser.add_text = "127.0.0.1";
    body_frame();
    click("add");
    EXPECT_EQ(browser.status, "added 127.0.0.1:27950");
    EXPECT_TRUE(driver.shows("added 127.0.0.1:27950"));
    EXPECT_EQ(browser.favourites, std::vector{server(27950)});
    browser.source = ServerSource::community;
    body_frame();
    EXPECT_FALSE(driver.shows("add a server:"));
}

// The floating window: a double click on a row joins and closes it in the
// same frame.
TEST_F(BrowserScreen, ADoubleClickInTheWindowJoinsAndClosesIt) {
    listed(1, info_named("alpha"));
    browser.window_open = true;
    std::optional<SocketAddress> join;
    // Draws the whole window instead of the body alone, which is why this test uses driver.click
    // with its own frames and not the fixture's click.
    const auto window_frame = [&] {
        driver.frame([&](ui::UiContext& context, Instant) { join = server_browser_window(context, browser); });
    };
    window_frame();
    EXPECT_TRUE(driver.shows("alpha"));
    const ImGuiWindow* window = ImGui::FindWindowByName("server browser");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Size.x, browser_window_width);
    EXPECT_EQ(window->Size.y, browser_window_height);
    // The window is centred across the driver's 1280 pixel wide screen.
    EXPECT_EQ(window->Pos.x, (1280.0f - browser_window_width) / 2.0f);
    driver.click("alpha");
    window_frame();
    window_frame();
    // One full click, press and release, selects at most: no join yet, and the window stays open.
    EXPECT_EQ(join, std::nullopt);
    EXPECT_TRUE(browser.window_open);
    driver.click("alpha");
    window_frame();
    // A single frame after the second click is enough for both the join and the closing.
    EXPECT_EQ(join, server(1));
    EXPECT_FALSE(browser.window_open);
}

TEST_F(BrowserScreen, RefreshFetchesFromTheBaseLastGiven) {
    testing::ScopedEnv env;
    // The fetch checks the backend's certificate, so the test's CA file has to be set before the
    // first refresh.
    env.set(backend_ca_file_variable, test::test_ca_file());
    test::SecureBackend first;
    test::SecureBackend second;
    testing::FakeClock clock;
    browser.clock = &clock;
    refresh_server_list(browser, first.base());
    // The trailing slash shows below that the base is stored as given, while the request still
    // goes to "/servers".
    refresh_server_list(browser, second.base() + "/");
    body_frame();
    // A newer refresh stops a fetch that has not asked yet, so the first
    // one's request is waited for.
    ASSERT_TRUE(test::wait_until([&] { return second.requests_to("/servers").size() == 1; }));
    // The button is given no base, so it has to use the stored one; the count at the second
    // backend going from 1 to 2 proves it.
    click("refresh");
    EXPECT_EQ(browser.backend_base, second.base() + "/");
    EXPECT_TRUE(test::wait_until([&] { return second.requests_to("/servers").size() == 2; }));
    // The first fetch may or may not have sent its request before it was replaced, so both 0 and 1
    // are right.
    EXPECT_LE(first.requests_to("/servers").size(), 1u);
}

}  // namespace
}  // namespace varlo
