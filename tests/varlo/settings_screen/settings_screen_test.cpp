// The settings screen on the headless toolkit: the parts and side list built
// from the registered cvars, the section titles, each editor's value, the
// set command a change queues, the search's scroll to the first match and
// the side list's jump.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/cvar.hpp"
#include "tests/varlo/settings_screen/screen_fixture.hpp"
#include "ui/reveal_scope.hpp"
#include "varlo/settings/screen/settings_screen.hpp"

namespace varlo {
namespace {

using testing::ScreenFixture;

// Registers cvars on the fixture's console, draws frames, and then checks the widgets recorded,
// the texts drawn or the commands queued. Input given to the driver takes effect in the frames
// drawn after it, so each test draws first, acts, and draws again before it checks. Queued
// commands change a cvar only when run_commands is set; otherwise the console keeps its value and
// the queue alone shows what the screen asked for. The scrolling tests use a 600-point window, the
// others the fixture's tall default where rows are not cut off.
bool contains(const std::vector<std::string>& texts, std::string_view text) {
    return std::ranges::find(texts, text) != texts.end();
}

// The texts drawn in one frame, as shown.
struct DrawnTexts {
    // The listener holds this object's address, so the object must stay where it was built. The
    // tests give it a block of its own around a single frame, which keeps texts from earlier
    // frames out.
    DrawnTexts() {
        previous = ui::set_submitted_text_listener([this](std::string_view shown) { texts.emplace_back(shown); });
    }
    // Puts the earlier listener back, so nothing calls into this object once it is gone.
    ~DrawnTexts() { ui::set_submitted_text_listener(previous); }
    std::vector<std::string> texts;
    ui::SubmittedTextListener previous;
};

TEST(SettingsScreen, PartsHoldOnlyRegisteredCvarsInTableOrderThenOther) {
    ScreenFixture screen;
    register_cvar(screen.console, "m_dpi", "800", "mouse dpi");
    // The registration order differs from the expected order on purpose: m_dpi comes first and
    // cg_fov before cg_beams, yet visuals must lead and cg_beams must come before cg_fov.
    register_cvar(screen.console, "cg_fov", "90", "field of view");
    register_cvar(screen.console, "cg_beams", "1", "draw beams");
    register_cvar(screen.console, "snd_hit0_vol", "1", "hit sound volume");
    register_cvar(screen.console, "zz_custom", "", "outside the table");
    set_or_create_cvar(screen.console, "cg_thirdperson", "1");  // only set, never registered
    const std::vector<SettingsPart> parts = settings_parts(screen.console);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].title, "visuals");
    ASSERT_EQ(parts[0].cvars.size(), 2u);
    EXPECT_EQ(parts[0].cvars[0]->name, "cg_beams");
    EXPECT_EQ(parts[0].cvars[1]->name, "cg_fov");
    EXPECT_EQ(parts[1].title, "sounds");
    EXPECT_EQ(parts[2].title, "mouse & controls");
    EXPECT_EQ(parts[3].title, "other");
    ASSERT_EQ(parts[3].cvars.size(), 1u);
    EXPECT_EQ(parts[3].cvars[0]->name, "zz_custom");

    screen.frame();
    const std::vector<std::string> labels = screen.labels();
    const std::vector<std::string> buttons = {"> configs", "> binds", "> visuals", "> sounds", "> mouse & controls",
                                              "> other"};
    // Each search starts where the last one ended, so a button drawn too early counts as missing.
    // After one miss the position stays at the end, and the buttons that follow fail as well.
    auto at = labels.begin();
    for (const std::string& button : buttons) {
        at = std::find(at, labels.end(), button);
        EXPECT_NE(at, labels.end()) << button << " missing or out of order";
    }
    // No cvar of that part is registered, so it must get no button.
    EXPECT_FALSE(contains(labels, "> models"));
    EXPECT_FALSE(contains(labels, "cg_thirdperson"));
    for (const char* title : {"[configs]", "[binds]", "[visuals]", "[sounds]", "[mouse & controls]", "[other]  (not saved)"}) {
        EXPECT_TRUE(contains(labels, title)) << title;
    }
}

TEST(SettingsScreen, PartsThatAreNeverSavedSayItInTheirTitles) {
    ScreenFixture screen;
    register_cvar(screen.console, "g_mode", "lgduel", "");
    register_cvar(screen.console, "pmove_autohop", "0", "");
    register_cvar(screen.console, "net_fakelag", "0", "");
    register_cvar(screen.console, "cl_menuspeed", "0.6", "");
    screen.frame();
    for (const char* title : {"[menu]", "[game rules (offline only)]  (not saved)",
                              "[movement (offline only)]  (not saved)", "[testing]  (not saved)"}) {
        EXPECT_TRUE(screen.driver.shows(title)) << title;
    }
}

TEST(SettingsScreen, EveryRowShowsItsNameHintAndHelp) {
    // The default height of 6000 points matters here: a row out of view is not drawn, and in_row
    // could not find it.
    ScreenFixture screen;
    register_cvar(screen.console, "cg_fov", "90", "field of view");
    register_cvar(screen.console, "cg_shadowscale", "1", "shadow size");
    register_cvar(screen.console, "cg_hitboxplayers", "others", "whose hitboxes");
    register_cvar(screen.console, "zz_custom", "", "outside the table");
    screen.frame();
    EXPECT_NE(screen.in_row("cg_fov", "60 – 150"), nullptr);
    EXPECT_NE(screen.in_row("cg_fov", "field of view"), nullptr);
    EXPECT_NE(screen.in_row("cg_shadowscale", "0.1 – 4"), nullptr);
    EXPECT_NE(screen.in_row("cg_hitboxplayers", "others / self / all"), nullptr);
    EXPECT_NE(screen.in_row("zz_custom", "text"), nullptr);
}

TEST(SettingsScreen, AToggleOfHalfShowsTickedAndAClickQueuesZero) {
    ScreenFixture screen;
    register_cvar(screen.console, "cg_shadows", "0.5", "");
    screen.frames(2);
    screen.click("cg_shadows value");
    // 0.5 counts as on, so the click turns the toggle off. Had it been shown unticked, the click
    // would have queued 1.
    EXPECT_EQ(screen.queued, std::vector<std::string>{"set cg_shadows \"0\""});
}

TEST(SettingsScreen, AnIntegerThatIsNoNumberShowsZeroAndEveryFrameOfADragQueues) {
    ScreenFixture screen;
    register_cvar(screen.console, "cg_hiteffectparticles", "abc", "");
    screen.run_commands = true;  // each frame's drag goes on from the value set in the one before
    screen.frame();
    {
        DrawnTexts drawn;
        screen.frame();
        // The editor shows the integer it starts from, not the cvar's text, and "abc" reads as 0.
        EXPECT_TRUE(contains(drawn.texts, "0"));
        EXPECT_FALSE(contains(drawn.texts, "abc"));
    }
    const ImVec2 at = ui::find_widget(screen.driver.context, "cg_hiteffectparticles value")->rect.GetCenter();
    screen.driver.press_at(at);
    screen.frame();
    // The pointer stands 20, 40 and then 60 points right of the press, one frame for each
    // position.
    for (int step = 1; step <= 3; ++step) {
        screen.driver.point_at(ImVec2(at.x + 20.0f * static_cast<float>(step), at.y));
        screen.frame();
    }
    // Releases where the pointer already is, so this frame adds no movement and no fourth command.
    screen.driver.release_at(ImVec2(at.x + 60.0f, at.y));
    screen.frame();
    ASSERT_EQ(screen.queued.size(), 3u);
    int previous = 0;
    for (const std::string& text : screen.queued) {
        ASSERT_TRUE(text.starts_with("set cg_hiteffectparticles \"")) << text;
        // The prefix checked above is 27 characters long: 4 for "set ", 21 for the name, a space
        // and the opening quote. std::stoi stops at the closing quote.
        const int value = std::stoi(text.substr(27));
        // Starting from the shown 0, every command must carry a larger number than the one before.
        // That works because each command is run before the next frame is drawn.
        EXPECT_GT(value, previous) << text;
        previous = value;
    }
}

TEST(SettingsScreen, TypedTextLosesItsDoubleQuotes) {
    ScreenFixture screen;
    register_cvar(screen.console, "cg_font", "", "");
    screen.frames(2);
    screen.click("cg_font value");
    // The three characters arrive in one frame, so a single command is expected, with the quote
    // already gone from its value.
    screen.driver.type("a\"b");
    screen.frame();
    EXPECT_EQ(screen.queued, std::vector<std::string>{"set cg_font \"ab\""});
}

TEST(SettingsScreen, AChoiceShowsItsValueAndQueuesOnlyAnotherWord) {
    ScreenFixture screen;
    register_cvar(screen.console, "cg_hitboxplayers", "weird", "");
    screen.frame();
    {
        DrawnTexts drawn;
        screen.frame();
        // A value outside the list of choices is still shown as it is, not replaced by one of the
        // words.
        EXPECT_TRUE(contains(drawn.texts, "weird"));
    }
    screen.click("cg_hitboxplayers value");
    screen.frame();  // the list settles where it opens
    ASSERT_TRUE(screen.driver.shows("self"));
    screen.click("all");
    // Commands are not run in this half, so the cvar itself still holds "weird" afterwards.
    EXPECT_EQ(screen.queued, std::vector<std::string>{"set cg_hitboxplayers \"all\""});

    screen.queued.clear();
    screen.run_commands = true;
    // Sets the value through the console and not through the screen, so the queue stays empty
    // before the list is opened.
    execute_text(screen.console, "set cg_hitboxplayers self", Instant{});
    screen.frames(2);
    screen.click("cg_hitboxplayers value");
    screen.frame();
    ASSERT_TRUE(screen.driver.shows("others"));
    // Picks the word the cvar already holds, which must queue nothing.
    screen.click("self");
    EXPECT_TRUE(screen.queued.empty());
}

TEST(SettingsScreen, ANumberQueuesItsShortestText) {
    ScreenFixture screen;
    register_cvar(screen.console, "cg_shadowalpha", "0.5", "");
    screen.frames(2);
    const ImVec2 at = ui::find_widget(screen.driver.context, "cg_shadowalpha value")->rect.GetCenter();
    screen.driver.press_at(at);
    screen.frame();
    screen.driver.point_at(ImVec2(at.x + 30.0f, at.y));
    screen.frame();
    screen.driver.release_at(ImVec2(at.x + 30.0f, at.y));
    screen.frame();
    // One frame moved the pointer, so one command is expected; the press and the release at the
    // same point add none.
    ASSERT_EQ(screen.queued.size(), 1u);
    const std::string& text = screen.queued[0];
    ASSERT_TRUE(text.starts_with("set cg_shadowalpha \"0.")) << text;
    // The search starts at index 4 to skip the e in "set". The cvar's name has no e, so a hit
    // could only come from the number.
    EXPECT_EQ(text.find('e', 4), std::string::npos) << "no exponent: " << text;
    // Compares lengths with a sample of three decimals. A float written out in full, such as
    // 0.6499999, would be too long.
    EXPECT_LE(text.size(), std::string("set cg_shadowalpha \"0.625\"").size()) << "at most 3 decimals: " << text;
}

// Enough rows that most of the page is below a 600-point window.
void register_many(ScreenFixture& screen) {
    // These rows have no help text, so a query about fov can match only cg_fov by its name and
    // in_debugmouse by its help, both registered further down.
    for (const char* name :
         {"cg_beams", "cg_darkbodies", "cg_drawgun", "cg_drawhitboxes", "cg_font", "cg_gunx", "cg_guny", "cg_gunz",
          "cg_hiteffect", "cg_muzzleflash", "cg_outline", "cg_shadows", "cg_thirdperson", "m_cm360", "m_dpi",
          "cl_antilag", "cl_cmdrate", "cl_interp", "cl_timenudge", "cl_backend", "name", "cl_replays",
          "g_mode", "g_speed", "g_gravity", "g_knife", "net_fakelag", "net_fakejitter", "net_fakeloss"}) {
        register_cvar(screen.console, name, "0", "");
    }
    register_cvar(screen.console, "net_fakeloss", "0", "");
    register_cvar(screen.console, "in_debugmouse", "0", "mouse fov debugging");
    register_cvar(screen.console, "cg_fov", "90", "field of view");
    // Rows after the last part, so that its sections can reach the top.
    for (int i = 0; i < 30; ++i) register_cvar(screen.console, "zz_other_" + std::to_string(10 + i), "", "");
}

// Gives -1 when the latest frame did not draw the widget, which is also how the tests recognise a
// row outside the view.
float widget_top(ScreenFixture& screen, std::string_view label) {
    const ui::WidgetRecord* widget = ui::find_widget(screen.driver.context, label);
    return widget == nullptr ? -1.0f : widget->rect.Min.y;
}

// How far the page is scrolled down.
float page_scroll(ScreenFixture& screen) {
    // The toolkit builds a child window's name from its parent's name and an id, so the page is
    // found by a part of its name and not by the whole.
    for (const ImGuiWindow* window : screen.driver.context.imgui()->Windows) {
        if (std::string_view(window->Name).find("settings page") != std::string_view::npos) return window->Scroll.y;
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a value is still
    // needed; -1 cannot pass for an unscrolled page at 0.
    ADD_FAILURE() << "no page";
    return -1.0f;
}

TEST(SettingsScreen, ABlankQueryMarksNothingAndNeverScrolls) {
    ScreenFixture screen(600);
    register_many(screen);
    screen.frames(2);
    // The second search differs as text but trims to the same empty query, so it must not count as
    // something to scroll to.
    for (const char* search : {"", "   "}) {
        screen.view.search = search;
        screen.frames(2);
        EXPECT_EQ(page_scroll(screen), 0.0f) << '"' << search << '"';
    }
}

TEST(SettingsScreen, AChangedQueryScrollsTheFirstMatchToTheCentreOnce) {
    ScreenFixture screen(600);
    register_many(screen);
    screen.frames(2);
    EXPECT_EQ(widget_top(screen, "cg_fov"), -1.0f) << "the row starts out of view, not drawn";
    // cg_fov comes first in page order; in_debugmouse matches by its help.
    screen.view.search = "  FOV ";
    // One frame notices the changed query and the next can draw the page at its new place, so a
    // single frame would be too few.
    screen.frames(2);
    // The view remembers the trimmed, lower-cased query, not the text as typed.
    EXPECT_EQ(screen.view.previous_query, "fov");
    const float fov_top = widget_top(screen, "cg_fov");
    // The window is 600 points high, so its centre is at 300; the row's top may be up to 50 points
    // off either way.
    EXPECT_GT(fov_top, 250.0f);
    EXPECT_LT(fov_top, 350.0f);
    const float centred = page_scroll(screen);
    EXPECT_GT(centred, 0.0f);
    // Scrolling away stays until the query changes again.
    screen.driver.point_at(ImVec2(700.0f, 300.0f));
    // A negative wheel step moves further down the page, away from the centred row.
    screen.driver.wheel(-5.0f);
    screen.frames(3);
    const float scrolled = page_scroll(screen);
    EXPECT_GT(scrolled, centred + 50.0f);
    screen.frames(2);
    // The query is unchanged, so the page must stay put. A scroll repeated each frame would pull
    // it back to the match.
    EXPECT_EQ(page_scroll(screen), scrolled);
    // Matches in_debugmouse alone, since the help of cg_fov reads "field of view".
    screen.view.search = "fov debugging";
    screen.frames(2);
    const float debug_top = widget_top(screen, "in_debugmouse");
    EXPECT_GT(debug_top, 250.0f);
    EXPECT_LT(debug_top, 350.0f);
}

TEST(SettingsScreen, ASideListButtonScrollsItsSectionToTheTopOnce) {
    ScreenFixture screen(600);
    register_many(screen);
    screen.frames(2);
    screen.click("> testing");
    screen.frame();
    // The jump is cleared once it is carried out; left set, it would hold the page at the section
    // and block scrolling by hand.
    EXPECT_FALSE(screen.view.section_jump.has_value());
    const float title = widget_top(screen, "[testing]  (not saved)");
    const float search = widget_top(screen, "search");
    // The search box stands above the page, so a section at the top has its title just below it,
    // here within 80 points.
    EXPECT_GT(title, search);
    EXPECT_LT(title, search + 80.0f);
}

TEST(SettingsScreen, TheTabAppendsTheScreensCommandsAfterTheListsOwn) {
    ScreenFixture screen;
    register_cvar(screen.console, "cg_shadows", "1", "");
    screen.frames(2);
    const ImVec2 at = ui::find_widget(screen.driver.context, "cg_shadows value")->rect.GetCenter();
    // The list starts with a command of its own, so replacing the list instead of appending to it
    // would be noticed.
    std::vector<std::string> outgoing{"earlier"};
    for (int frame = 0; frame < 3; ++frame) {
        // Clicks before the first frame only; the two further frames let the click finish. The
        // commands are not run, so the cvar stays 1 and exactly one change is expected.
        if (frame == 0) screen.driver.click_at(at);
        screen.driver.frame([&](ui::UiContext& context, Instant) {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            settings_tab(context, outgoing, screen.view, screen.console, BindsData{&screen.binds, std::nullopt});
            ImGui::End();
        });
    }
    EXPECT_EQ(outgoing, (std::vector<std::string>{"earlier", "set cg_shadows \"0\""}));
}

}  // namespace
}  // namespace varlo
