/*
 * Draws the launcher's panels in full frames and looks at what came out, finding widgets by their
 * text and using them through simulated clicks and keys. Most tests begin with open_revealed, then
 * send worker replies or input, run frames, and check the widget records or the window's state.
 * Input needs time to pass through: two or more frames follow a click before its effect is
 * checked, and three where a list has to open. Widgets are looked up again after such frames,
 * because a record describes the frame it was drawn in.
 */
#include "varlo-launcher/window/launcher_panels.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/varlo-launcher/window/launcher_frame_fixture.hpp"

namespace varlo {
namespace {

using testing::LauncherFrames;
using Kinds = LauncherActionKinds;

// The constant third field lets a release in the list and the one handed to the download compare
// equal.
Release release(std::string version, std::uint64_t bytes = 1'000'000) {
    return Release{std::move(version), bytes, std::string(64, 'a')};
}

// Panels on a clock past the reveal, so that what is drawn is the text,
// two frames in: the panels take the heights their contents had the frame
// before.
class LauncherPanels : public LauncherFrames {
protected:
    void open_revealed(PanelSettings settings = {}) {
        open(std::move(settings));
        driver.now += std::chrono::seconds(10);
        frame();
        frame();
    }
};

TEST_F(LauncherPanels, NothingInstalledTurnsBothLaunchButtonsOff) {
    open_revealed();
    // widget() gives null for a text that was not drawn, so this one is asserted before the lines
    // below reach through the pointer.
    ASSERT_NE(widget("> launch game  "), nullptr);
    EXPECT_TRUE(widget("> launch game  ")->disabled);
    EXPECT_TRUE(widget("> launch server")->disabled);
    EXPECT_TRUE(widget("> launch editor")->disabled);
    EXPECT_FALSE(widget("check for updates")->disabled);
    EXPECT_NE(widget("none installed (install one with varlo-launcher --install <build folder>)"), nullptr);
    // With no versions there is nothing to choose from, so the drop-down is left out and the hint
    // above takes its place.
    EXPECT_EQ(widget("installed versions"), nullptr);
    driver.click("> launch game  ");
    frame();
    frame();
    EXPECT_EQ(window->message, MessageLine{});  // a disabled button gives nothing
}

TEST_F(LauncherPanels, AnInstalledVersionTurnsThemOnAndItsButtonsAct) {
    // The stub keeps running, so game_start is still set when it is checked at the end.
    install("0.0.4-p17", "#!/bin/sh\nexec sleep 120\n");
    open_revealed();
    EXPECT_FALSE(widget("> launch game  ")->disabled);
    EXPECT_FALSE(widget("> launch server")->disabled);
    // The editor button stays off with a version installed too.
    EXPECT_TRUE(widget("> launch editor")->disabled);
    EXPECT_NE(widget("version"), nullptr);
    driver.click("> launch server");
    frame();
    frame();
    EXPECT_EQ(server_apps, 1);
    driver.click("> launch game  ");
    frame();
    frame();
    EXPECT_TRUE(window->game_start);
}

TEST_F(LauncherPanels, WaitingForTheBackend) {
    open_revealed();
    EXPECT_NE(widget("connecting\u2026"), nullptr);
    EXPECT_NE(widget("checking for updates..."), nullptr);
    EXPECT_NE(widget("getting the news..."), nullptr);
    // One reply settles two lines, the one for updates and the one for news.
    news.back().send(NewsReplyKinds::BackendUnreachable{});
    frame();
    EXPECT_NE(widget("updates: varlo servers not reachable"), nullptr);
    EXPECT_NE(widget("no news: varlo servers not reachable"), nullptr);
    EXPECT_NE(widget("connecting\u2026"), nullptr);  // no account answer: it stays
    // A successful check replaces both.
    driver.click("check for updates");
    frame();
    frame();
    ASSERT_EQ(news.size(), 2u);
    // News made of nothing but spaces reads as no news at all.
    news.back().send(NewsReplyKinds::News{"   "});
    news.back().send(NewsReplyKinds::Releases{{}});
    frame();
    EXPECT_NE(widget("updates: no versions on the server yet"), nullptr);
    EXPECT_NE(widget("no news yet"), nullptr);
    EXPECT_EQ(widget("no news: varlo servers not reachable"), nullptr);
}

TEST_F(LauncherPanels, ANewVersionAndTheOlderOnesNotInstalled) {
    install("0.0.5-p1");
    open_revealed();
    // One release of each kind: the first is new, the second is installed, the third is older and
    // not installed. The installed one gets no button, which leaves two.
    news.back().send(
        NewsReplyKinds::Releases{{release("0.0.6-p1", 2'500'000), release("0.0.5-p1"), release("0.0.4-p17")}});
    frame();
    EXPECT_NE(widget("new version 0.0.6-p1 (2 mb)"), nullptr);
    const std::vector<const ui::WidgetRecord*> installs = widgets("install");
    ASSERT_EQ(installs.size(), 2u);
    EXPECT_FALSE(installs[0]->disabled);
    EXPECT_FALSE(installs[1]->disabled);
    EXPECT_NE(widget("older versions"), nullptr);
    // Nobody has chosen yet: the pick is filled in with the older version that can be installed.
    EXPECT_EQ(window->older_pick, "0.0.4-p17");
    // Both buttons have the text "install", so a click by text could not say which is meant. The
    // second belongs to the older versions, and its place is used instead.
    driver.click_at(installs[1]->rect.GetCenter());
    frame();
    frame();
    EXPECT_EQ(downloads, (std::vector<Release>{release("0.0.4-p17")}));
    frame();  // drawn with the download running
    EXPECT_NE(widget("installing 0.0.4-p17..."), nullptr);
    // Fetched again, since the records above are from before the download began. A running
    // download turns both buttons off, not just the one clicked.
    const std::vector<const ui::WidgetRecord*> off = widgets("install");
    ASSERT_EQ(off.size(), 2u);
    EXPECT_TRUE(off[0]->disabled);
    EXPECT_TRUE(off[1]->disabled);
}

TEST_F(LauncherPanels, UpToDateWithOlderVersionsBesideIt) {
    install("0.0.5-p1");
    open_revealed();
    news.back().send(NewsReplyKinds::Releases{{release("0.0.5-p1"), release("0.0.4-p17"), release("0.0.3-p9")}});
    frame();
    EXPECT_NE(widget("up to date (0.0.5-p1)"), nullptr);
    // The first release is installed and needs no button, so the one left belongs to the older
    // versions. The pick starts at the first of them in the list, 0.0.4-p17 ahead of 0.0.3-p9.
    EXPECT_EQ(widgets("install").size(), 1u);
    EXPECT_EQ(window->older_pick, "0.0.4-p17");
    // Choosing in the drop-down changes the pick.
    driver.click("older versions list");
    frame();
    frame();
    frame();  // the list is placed in the frame after it opened
    ASSERT_NE(widget("0.0.3-p9"), nullptr);
    driver.click("0.0.3-p9");
    frame();
    frame();
    EXPECT_EQ(window->older_pick, "0.0.3-p9");
}

TEST_F(LauncherPanels, APickThatIsNoLongerOlderTurnsItsInstallOff) {
    install("0.0.5-p1");
    open_revealed();
    // A pick that is missing from the list about to arrive. There is no release to hand to a
    // download, so the button is drawn but turned off.
    window->older_pick = "0.0.2-p1";
    news.back().send(NewsReplyKinds::Releases{{release("0.0.5-p1"), release("0.0.4-p17")}});
    frame();
    const std::vector<const ui::WidgetRecord*> installs = widgets("install");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_TRUE(installs[0]->disabled);
}

TEST_F(LauncherPanels, TheInstalledVersionsDropDownPicksAVersion) {
    install("0.0.4-p17");
    install("0.0.5-p1");
    open_revealed();
    driver.click("installed versions");
    frame();
    frame();
    frame();  // the list is placed in the frame after it opened
    // The newest version is marked in the list, while the others show their bare names. What gets
    // stored is the name, without any mark.
    ASSERT_NE(widget("0.0.5-p1 (newest)"), nullptr);
    driver.click("0.0.4-p17");
    frame();
    frame();
    EXPECT_EQ(window->settings.picked_version, "0.0.4-p17");
    EXPECT_EQ(panel_cfg(), "version 0.0.4-p17\noptions game \noptions editor \n");
}

TEST_F(LauncherPanels, TheAccountLineOnline) {
    open_revealed();
    // Without a number and with an empty last field, just the name and "online" are drawn, the
    // name on the left.
    account.send(AccountStateKinds::Online{std::nullopt, "ana", ""});
    frame();
    EXPECT_NE(widget("ana"), nullptr);
    EXPECT_NE(widget("online"), nullptr);
    EXPECT_LT(widget("ana")->rect.Min.x, widget("online")->rect.Min.x);
    // Laid against the right edge.
    EXPECT_GT(widget("online")->rect.Max.x, 850.0f);
}

TEST_F(LauncherPanels, NewsAsReceivedAndOnlyItsVisibleLinesLaidOut) {
    open_revealed();
    std::string news_text;
    // The lines come to 18,890 bytes, well under the limit of 64 KiB at which news is cut, so the
    // widget must hold the text whole.
    for (int line = 0; line < 2000; ++line) news_text += fmt::format("line {}\n", line);
    news.back().send(NewsReplyKinds::News{news_text});
    frame();
    EXPECT_NE(widget(news_text), nullptr);
    // Calls launcher_frame through the driver directly, because this test needs the drawn output
    // and not just the widget records.
    const ui::UiFrameOutput output = driver.frame([&](ui::UiContext& context, Instant now) {
        launcher_frame(context, *window, {now, 10.0, false}, services);
    });
    // Adds up the vertices of all meshes, other shapes included. At four to a glyph, 2000 lines of
    // seven glyphs would make about 56,000, against the limit of 20,000 below.
    std::size_t glyph_vertices = 0;
    for (const UiClippedPrimitive& primitive : output.primitives)
        if (const auto* mesh = std::get_if<UiMesh>(&primitive.primitive)) glyph_vertices += mesh->vertices.size();
    // 2000 lines of about seven glyphs would be far more than this.
    EXPECT_LT(glyph_vertices, 20'000u);
}

// 16 ms in, the budget of shown characters (900 a second, 0.15 s ahead)
// runs out inside the last revealed text, the news line; later it shows
// whole.
TEST_F(LauncherPanels, TheRevealShowsTextsOneAfterAnother) {
    // Opened without the jump in time. At 16 ms the budget is 900 × (0.016 + 0.15), about 149
    // characters for all the texts together.
    open();
    frame();
    // The record has the full text even while part of it is drawn, so the lookup works and the
    // width tells how much is shown.
    const ui::WidgetRecord* news_line = widget("getting the news...");
    ASSERT_NE(news_line, nullptr);
    const float cut = news_line->rect.GetWidth();
    driver.now += std::chrono::seconds(2);
    frame();
    const float whole = widget("getting the news...")->rect.GetWidth();
    EXPECT_LT(cut, whole * 0.9f);
    // The lower bound matters as well: the line must be partly there, not still hidden.
    EXPECT_GT(cut, whole * 0.5f);
}

TEST_F(LauncherPanels, TypedTextGoesToThePromptUnlessTheOptionsFieldHasIt) {
    install("0.0.4-p17");
    open_revealed();
    frame();
    // Nothing was clicked before this, so the prompt has the focus by itself. The ~ must arrive as
    // an ordinary character.
    driver.type("vers~ion");
    frame();
    EXPECT_EQ(window->prompt_text, "vers~ion");
    driver.press(ui::Key::Enter);
    frame();
    EXPECT_EQ(window->prompt_text, "");
    EXPECT_EQ(window->message, (MessageLine{"unknown command \"vers~ion\" (type help)", true}));
    frame();  // the prompt takes the focus back
    // The empty options field is found by its hint text.
    driver.click("launch options, e.g. -cg_fov 110 +exec mycfg");
    frame();
    frame();
    driver.type("+exec mine");
    frame();
    EXPECT_EQ(window->settings.game_options, "+exec mine");
    // The text must land in one place: what was typed into the field may not show up in the prompt
    // too.
    EXPECT_EQ(window->prompt_text, "");
}

TEST_F(LauncherPanels, ABlankLineGivesNothingAndKeepsTheMessage) {
    open_revealed();
    // Set by hand so that a blank line would be caught changing it. An unknown command would
    // replace it with an error.
    window->message = {"kept", false};
    driver.type("   ");
    frame();
    driver.press(ui::Key::Enter);
    frame();
    EXPECT_EQ(window->prompt_text, "");
    EXPECT_EQ(window->message, (MessageLine{"kept", false}));
}

TEST_F(LauncherPanels, TheMessageLineUnderThePrompt) {
    open_revealed();
    window->message = {"it broke", true};
    frame();
    // The prefix is added when the line is drawn; the message itself holds the bare text.
    EXPECT_NE(widget("error: it broke"), nullptr);
    window->message = {};
    frame();
    EXPECT_EQ(widget("error: it broke"), nullptr);
}

}  // namespace
}  // namespace varlo
