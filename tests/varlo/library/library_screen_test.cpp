// The library screen on the headless driver with the client's own cvars:
// the entries under their headers, the clamp, the listing kept between
// frames, the texts of the central panel, the lines each widget queues in
// their order and run through the console as the menu frame runs them, and
// the file names that must never turn into commands.

#include <gtest/gtest.h>

#include "tests/varlo/library/library_fixture.hpp"
#include "varlo/library/library_entries.hpp"

namespace varlo {
namespace {

using testing::LibraryFixture;
using testing::png_of;
using testing::write_file;
using Lines = std::vector<std::string>;

// Place of the crosshair entry in library_entries(). Most tests here use it because its files are
// plain names in one folder of the data folder.
constexpr std::size_t crosshair = 8;

// A mute box belongs to the slot, not to the sound kind: the single hitsound is a sound file
// without a slot and has none, just like the floors.
TEST(LibraryScreen, EntriesStandUnderTheirHeadersAndSlotsHaveAMuteBox) {
    LibraryFixture f;
    f.frame();
    for (const char* header : {"[map]", "[models]", "[images]", "[text]", "[hitsounds]", "[knife]", "[chat]"}) {
        EXPECT_TRUE(f.shows(header)) << header;
    }
    EXPECT_TRUE(f.shows("> floors"));
    EXPECT_TRUE(f.shows("> chat message"));
    EXPECT_TRUE(f.shows("mute hit under 25"));
    EXPECT_FALSE(f.shows("mute single hitsound"));
    EXPECT_FALSE(f.shows("mute floors"));
    // The 6 points above every header but the first.
    const float map_bottom = f.widget("> sky")->rect.Max.y;
    const float models_top = f.widget("[models]")->rect.Min.y;
    EXPECT_GE(models_top - map_bottom, 6.0f);
    EXPECT_EQ(f.widget("[map]")->rect.Min.y, f.widget("[map]")->rect.Min.y);
}

TEST(LibraryScreen, TheCentralPanelNamesTheCvarItsValueAndTheRealFolder) {
    LibraryFixture f;
    f.state.selected = crosshair;
    // Set before the frame is drawn, since the panel reads the cvar's value as it draws.
    set_cvar(f.console, *find_cvar(f.console, "cg_crosshairimage"), "Zed.png");
    f.frame();
    EXPECT_TRUE(f.shows("crosshair"));
    EXPECT_TRUE(f.shows("in use: cg_crosshairimage = \"Zed.png\""));
    EXPECT_TRUE(f.shows(fmt::format("your own go in {}/", (f.data / "crosshairs").string())));
    EXPECT_TRUE(f.shows("click a file to preview it, double-click to use it"));
    EXPECT_TRUE(f.shows("(preview)"));
    EXPECT_TRUE(f.shows("search"));
    EXPECT_TRUE(f.shows("part of a name"));
    // The default row below is drawn even with no files and is not part of this count.
    EXPECT_TRUE(f.shows("0 found"));
    EXPECT_TRUE(f.shows("(default: \"\")"));
    f.state.selected = 3;
    f.frame();
    // The folder of a model entry is shown with its <name> placeholder as it stands, not filled in
    // from the cvar.
    EXPECT_TRUE(f.shows(fmt::format("your own go in {}/", (f.data / "models/players/<name>").string())));
}

TEST(LibraryScreen, AnEntryWhoseCvarIsNotThereShowsOnlyTheLeftPanel) {
    LibraryFixture f;
    // Replaces the console with one that has none of the client's cvars, so the lookup for the
    // selected entry finds nothing. The list on the left needs no cvar and is still drawn.
    f.console = Console{f.temp / "cfg"};
    f.frame();
    EXPECT_TRUE(f.shows("> floors"));
    // Rows in the list carry a "> " before the title, so the bare title can only come from the
    // central panel.
    EXPECT_FALSE(f.shows("floors"));
    EXPECT_FALSE(f.shows("search"));
}

TEST(LibraryScreen, ASelectionBeyondTheListIsClampedAndAnotherEntryDropsThePick) {
    LibraryFixture f;
    f.state.selected = 99;
    f.frame();
    // With 46 entries the last index is 45, and the clamped value is written back into the state.
    EXPECT_EQ(f.state.selected, 45u);
    EXPECT_TRUE(f.shows("chat message"));
    write_file(f.data / "crosshairs/Zed.png", png_of(2, 2));
    f.select("crosshair");
    f.click("Zed.png");
    ASSERT_TRUE(f.state.pick);
    EXPECT_TRUE(f.shows("picked: \"Zed.png\""));
    // A pick belongs to the entry it was made under; kept on, its file name would be offered to
    // another entry's cvar.
    f.select("player shadow");
    EXPECT_FALSE(f.state.pick);
    EXPECT_TRUE(f.shows("click a file to preview it, double-click to use it"));
}

// Reading folders is too slow to repeat each frame, so the listing is kept in the state. A file
// added meanwhile shows up only after the entry changes or reset_library_state runs.
TEST(LibraryScreen, TheListingIsBuiltWhenTheEntryChangesOrTheStateIsResetNeverPerFrame) {
    LibraryFixture f;
    write_file(f.data / "crosshairs/a.png", "x");
    f.state.selected = crosshair;
    f.frame();
    EXPECT_TRUE(f.shows("a.png"));
    write_file(f.data / "crosshairs/b.png", "x");
    // Further frames with the same entry must not pick up b.png, and the count stays at 1.
    f.frames(2);
    EXPECT_FALSE(f.shows("b.png"));
    EXPECT_TRUE(f.shows("1 found"));
    reset_library_state(f.state);
    f.frame();
    EXPECT_TRUE(f.shows("b.png"));
    EXPECT_TRUE(f.shows("2 found"));
}

// The widgets do not write cvars themselves: they return set lines, and the cvar changes when the
// fixture runs those lines after drawing.
TEST(LibraryScreen, TheMuteBoxAndTheVolumeSliderQueueTheirSetLines) {
    LibraryFixture f;
    f.frame();
    EXPECT_EQ(f.cvar("snd_hit0_mute"), "0");
    f.click("mute hit under 25");
    EXPECT_EQ(f.queued, (Lines{"set snd_hit0_mute 1"}));
    EXPECT_EQ(f.cvar("snd_hit0_mute"), "1");
    // Emptied so the next comparison sees the slider's line alone; it also shows that selecting an
    // entry queues nothing.
    f.queued.clear();
    f.select("hit under 25");
    const ImRect slider = f.widget("volume slider")->rect;
    // The grab's centre runs from 7 points inside either end.
    const float x = slider.Min.x + 7.0f + 0.75f * (slider.GetWidth() - 14.0f);
    f.driver.click_at(ImVec2(x, slider.GetCenter().y));
    f.frames(2);
    EXPECT_EQ(f.queued, (Lines{"set snd_hit0_vol 0.75"}));
    EXPECT_EQ(f.cvar("snd_hit0_vol"), "0.75");
}

TEST(LibraryScreen, TheMuteBoxSaysWhatAClickDoes) {
    LibraryFixture f;
    // A value that is no number counts as muted, so the box offers to turn the sound on.
    set_cvar(f.console, *find_cvar(f.console, "snd_hit0_mute"), "maybe");
    f.frame();
    // The text is a hint shown under the pointer, which stays in place for the second half, so the
    // new text comes from the cvar alone.
    f.driver.point_at(f.widget("mute hit under 25")->rect.GetCenter());
    f.frames(2);
    EXPECT_TRUE(f.shows("muted: click to turn on"));
    set_cvar(f.console, *find_cvar(f.console, "snd_hit0_mute"), "0");
    f.frames(2);
    EXPECT_TRUE(f.shows("on: click to mute"));
}

// The first click picks the row and the second one uses it, and just one set line comes out of the
// pair.
TEST(LibraryScreen, ADoubleClickUsesTheRowAndUseDropsDoubleQuotes) {
    LibraryFixture f;
    for (const char* name : {"Zed.png", "alpha.png", "Cross.PNG"}) write_file(f.data / "crosshairs" / name, png_of(2, 2));
    f.select("crosshair");
    f.double_click("Zed.png");
    EXPECT_EQ(f.queued, (Lines{"set cg_crosshairimage \"Zed.png\""}));
    EXPECT_EQ(f.cvar("cg_crosshairimage"), "Zed.png");
    // The mark follows the cvar, one frame after the line ran.
    EXPECT_TRUE(f.shows("in use"));
    f.queued.clear();
    // No listing gives a name with a double quote, so the pick is set by hand. The quotes are
    // dropped before the line is built: a"b becomes ab, and the line keeps a single quoted
    // argument.
    f.state.pick = LibraryPick{"a\"b", crosshair, std::vector<PreviewImage>{}};
    f.frame();
    f.click("> use");
    EXPECT_EQ(f.queued, (Lines{"set cg_crosshairimage \"ab\""}));
    EXPECT_EQ(f.cvar("cg_crosshairimage"), "ab");
}

TEST(LibraryScreen, TheDefaultRowOfAnEmptyDefaultIsInUseWhileTheCvarIsBlank) {
    LibraryFixture f;
    write_file(f.data / "crosshairs/Zed.png", "x");
    f.state.selected = crosshair;
    // Two spaces count as blank, so the cvar stands at its default although its text differs from
    // it.
    set_cvar(f.console, *find_cvar(f.console, "cg_crosshairimage"), "  ");
    f.frame();
    ASSERT_TRUE(f.shows("(default: \"\")"));
    const ImRect default_row = f.widget("(default: \"\")")->rect;
    const ui::WidgetRecord* in_use = f.widget("in use");
    ASSERT_NE(in_use, nullptr);
    // The mark is a widget of its own; equal vertical centres, within a point, tie it to the
    // default row and not to Zed.png.
    EXPECT_NEAR(in_use->rect.GetCenter().y, default_row.GetCenter().y, 1.0f);
    // The default row can be picked like a file. Its name is blank, so the preview says so and use
    // queues a set with an empty quoted argument.
    f.click("(default: \"\")");
    EXPECT_TRUE(f.shows("(nothing: the default)"));
    f.click("> use");
    EXPECT_EQ(f.queued, (Lines{"set cg_crosshairimage \"\""}));
    EXPECT_EQ(f.cvar("cg_crosshairimage"), "");
}

// The typed text is lowered but the names are not, so "cross" does not find Cross.PNG. The default
// row is never filtered out, and the count stays at 3, the size of the whole listing.
TEST(LibraryScreen, TheFilterMatchesNamesAsListedAndFoundCountsTheListing) {
    LibraryFixture f;
    for (const char* name : {"Zed.png", "alpha.png", "Cross.PNG"}) write_file(f.data / "crosshairs" / name, "x");
    f.select("crosshair");
    EXPECT_TRUE(f.shows("Cross.PNG"));
    // The button that clears the filter is there only while the filter holds text.
    EXPECT_FALSE(f.shows("x"));
    f.click("part of a name");
    f.driver.type("cross");
    f.frames(2);
    EXPECT_EQ(f.state.filter, "cross");
    EXPECT_FALSE(f.shows("Cross.PNG"));
    EXPECT_FALSE(f.shows("Zed.png"));
    EXPECT_TRUE(f.shows("(default: \"\")"));
    EXPECT_TRUE(f.shows("3 found"));
    f.click("x");
    EXPECT_EQ(f.state.filter, "");
    EXPECT_TRUE(f.shows("Zed.png"));
    EXPECT_FALSE(f.shows("x"));
    // Trimmed and lowered, then matched as a plain part of a name.
    f.pause();
    f.click("part of a name");
    // Trimmed and lowered this is "alpha", which matches; taken as typed, with its spaces and
    // capitals, it would match no name.
    f.driver.type(" ALPHA ");
    f.frames(2);
    EXPECT_TRUE(f.shows("alpha.png"));
    EXPECT_FALSE(f.shows("Zed.png"));
}

TEST(LibraryScreen, ALetterTypedNarrowsTheListAndOneTakenAwayWidensItAgain) {
    LibraryFixture f;
    for (const char* name : {"ab.png", "abc.png", "bc.png", "cab.png"}) write_file(f.data / "crosshairs" / name, "x");
    f.state.selected = crosshair;
    // Sets the filter directly and draws one frame, so each call depends on what the filter was in
    // the call before it, the way typing and deleting would.
    const auto shown = [&](std::string filter) {
        f.state.filter = std::move(filter);
        f.frame();
        std::vector<std::string> names;
        for (const char* name : {"ab.png", "abc.png", "bc.png", "cab.png"}) {
            if (f.shows(name)) names.emplace_back(name);
        }
        return names;
    };
    EXPECT_EQ(shown("a"), (Lines{"ab.png", "abc.png", "cab.png"}));
    // cab.png stays, because the text may stand anywhere in the name and not just at its start.
    EXPECT_EQ(shown("ab"), (Lines{"ab.png", "abc.png", "cab.png"}));
    EXPECT_EQ(shown("abc"), (Lines{"abc.png"}));
    // "bc" is shorter than "abc" but allows more: bc.png has to come back. Searching only the rows
    // left by the last filter would miss it.
    EXPECT_EQ(shown("bc"), (Lines{"abc.png", "bc.png"}));
    EXPECT_EQ(shown(""), (Lines{"ab.png", "abc.png", "bc.png", "cab.png"}));
    EXPECT_TRUE(f.shows("4 found"));
}

// The names hold characters that mean something to a console line. Each click must give one play
// line with the whole name in quotes, and running it must give one game command with that name as
// its single argument.
TEST(LibraryScreen, SoundNamesArePlayedQuotedAndNeverRunAsCommands) {
    LibraryFixture f;
    for (const char* name : {"x;quit.wav", "a b.wav", "e\"f.wav", "g\nh.wav"}) write_file(f.data / "sound" / name, "x");
    f.add_pk3({{"sound/c//d.wav", "x"}});
    f.select("hit under 25");
    // Two names from the folder and one from the package; the names with a double quote and with a
    // newline are not listed.
    EXPECT_TRUE(f.shows("3 found"));
    EXPECT_FALSE(f.shows("sound/e\"f.wav"));
    const std::string backend = f.cvar("cl_backend");
    for (const char* name : {"sound/x;quit.wav", "sound/a b.wav", "sound/c//d.wav"}) {
        // Without the wait two clicks in quick succession could count as a double click, which
        // would queue a set line as well.
        f.pause();
        f.queued.clear();
        f.game_commands.clear();
        f.click(name);
        EXPECT_EQ(f.queued, (Lines{fmt::format("play \"{}\"", name)}));
        // Had the semicolon split the line, the name would have been cut and the rest run as a
        // command of its own.
        ASSERT_EQ(f.game_commands.size(), 1u) << name;
        EXPECT_EQ(f.game_commands[0], (GameCommand{"play", {name}}));
        ASSERT_TRUE(f.state.pick);
        EXPECT_EQ(f.state.pick->name, name);
    }
    EXPECT_EQ(f.cvar("cl_backend"), backend);
}

TEST(LibraryScreen, PlayPlaysThePickTheSlotsFileOrItsDefaultAndNothingUnsafe) {
    LibraryFixture f;
    f.select("point at");
    // With no pick, no file in the cvar and no default to fall back on, the button queues nothing,
    // not even a play with an empty name.
    f.click("> play");
    EXPECT_TRUE(f.queued.empty());
    // The blanks around the value are trimmed before it is quoted.
    set_cvar(f.console, *find_cvar(f.console, "snd_menuhover"), " sound/menu/hover.wav ");
    f.click("> play");
    EXPECT_EQ(f.queued, (Lines{"play \"sound/menu/hover.wav\""}));
    f.queued.clear();
    // The value would close the quote early and leave "; quit" outside it. Such a value is not
    // played at all, unlike a pick being used, where the quotes are dropped.
    set_cvar(f.console, *find_cvar(f.console, "snd_menuhover"), "x\"; quit");
    f.click("> play");
    EXPECT_TRUE(f.queued.empty());
    // A slot's first default, '*' as the fallback model.
    const LibraryEntry hurt = library_entries()[37];
    ASSERT_EQ(hurt.title, "hurt, health under 25");
    ASSERT_NE(hurt.slot, nullptr);
    ASSERT_FALSE(hurt.slot->default_files.empty());
    ASSERT_NE(hurt.slot->default_files.front().find('*'), std::string_view::npos);
    f.select(hurt.title);
    f.click("> play");
    std::string expected(hurt.slot->default_files.front());
    // Each '*' gives way to "keel"; the replacement holds no star itself, so the loop comes to an
    // end.
    for (auto star = expected.find('*'); star != std::string::npos; star = expected.find('*')) {
        expected.replace(star, 1, "keel");
    }
    EXPECT_EQ(f.queued, (Lines{fmt::format("play \"{}\"", expected)}));
}

// Play depends on the kind, sound file, while the volume slider needs a slot. The preview area is
// left out for sounds.
TEST(LibraryScreen, TheSingleHitsoundHasPlayButNoSliderOrBox) {
    LibraryFixture f;
    f.select("single hitsound");
    EXPECT_TRUE(f.shows("> play"));
    EXPECT_FALSE(f.shows("volume"));
    EXPECT_FALSE(f.shows("volume slider"));
    EXPECT_FALSE(f.shows("(preview)"));
    f.click("> play");
    // Nothing is picked, so the value of the cvar is played; it is read from the console here, so
    // the test does not depend on the default's text.
    EXPECT_EQ(f.queued, (Lines{fmt::format("play \"{}\"", f.cvar("cg_hitsoundfile"))}));
}

// Rows outside the view are skipped and leave no widget, so a click on such a row needs scrolling
// first. The zero-padded numbers make byte order the same as number order: c000 comes first and
// c399 last.
TEST(LibraryScreen, OnlyTheRowsInViewAreLaidOut) {
    LibraryFixture f(1280, 720);
    for (int i = 0; i < 400; ++i) write_file(f.data / "crosshairs" / fmt::format("c{:03}.png", i), "x");
    f.select("crosshair");
    EXPECT_TRUE(f.shows("400 found"));
    EXPECT_TRUE(f.shows("c000.png"));
    EXPECT_FALSE(f.shows("c399.png"));
}

TEST(LibraryScreen, ThePanelLinesComeFirstAndTheListRunsThroughTheConsoleAfterTheFrame) {
    LibraryFixture f;
    // The lines are kept but not run, which separates what the screen does itself from what the
    // console does afterwards.
    f.run_commands = false;
    write_file(f.data / "sound/a.wav", "x");
    f.select("hit under 25");
    f.click("sound/a.wav");
    EXPECT_EQ(f.queued, (Lines{"play \"sound/a.wav\""}));
    // The pick is part of the screen's own state and changes without any command being run.
    EXPECT_EQ(f.state.pick->name, "sound/a.wav");
    EXPECT_TRUE(f.shows("picked: \"sound/a.wav\""));
    f.queued.clear();
    f.pause();
    f.double_click("sound/a.wav");
    // The first click plays the sound and the second sets it without playing it again.
    EXPECT_EQ(f.queued, (Lines{"play \"sound/a.wav\"", "set snd_hit0 \"sound/a.wav\""}));
    // The set line was only queued, so the cvar still has its old value: the screen never changes
    // it on its own.
    EXPECT_NE(f.cvar("snd_hit0"), "sound/a.wav");
}

}  // namespace
}  // namespace varlo
