// The configs section at the top of the settings page (saved configs,
// saving under a name, the share and import buttons) and the load dialog
// (its parts to tick, the marked lines, the skipped list, apply and cancel).

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/varlo/settings_screen/screen_fixture.hpp"
#include "varlo/settings/screen/configs_section.hpp"

namespace varlo {
namespace {

using testing::ScreenFixture;

// Checks saving and loading named configs from the settings page, and the dialog in which a player
// picks the parts to load. The section tests draw through ScreenFixture and compare queued command
// text, while list_saved_configs is run on a real temporary folder. The dialog tests use
// DialogFixture, which draws config_load_dialog on a PendingConfig made by prepare_config_load and
// collects its answers. Ticks change pending.parts, and the text handed back by apply is built
// from the parts still ticked.
void touch(const std::filesystem::path& path) { std::ofstream(path) << "// a config\n"; }

TEST(ConfigsSection, SavedConfigsLeaveOutTheGamesOwnFiles) {
    testing::TempFolder folder;
    SettingsView view;
    // An old entry, to show that listing replaces what was there: a missing folder gives an empty
    // list and no error.
    view.saved_configs = {"stale"};
    list_saved_configs(view, folder.path() / "missing");
    EXPECT_TRUE(view.saved_configs.empty());
    // The file lg is made before duel, yet the list has duel first, so it is sorted and not in
    // order of creation. The ending .cfg is cut off, and files with other endings are passed over.
    for (const char* name : {"config.cfg", "autoexec.cfg", "lg.cfg", "duel.cfg", "notes.txt"}) touch(folder.path() / name);
    list_saved_configs(view, folder.path());
    EXPECT_EQ(view.saved_configs, (std::vector<std::string>{"duel", "lg"}));
}

TEST(ConfigsSection, WithNoSavedConfigsItSaysSo) {
    ScreenFixture screen;
    screen.frames(2);
    EXPECT_TRUE(screen.driver.shows("none saved yet"));
}

TEST(ConfigsSection, ASavedConfigsButtonLoadsIt) {
    ScreenFixture screen;
    screen.view.saved_configs = {"duel", "lg"};
    screen.frames(2);
    EXPECT_FALSE(screen.driver.shows("none saved yet"));
    screen.driver.point_at(ui::find_widget(screen.driver.context, "> lg")->rect.GetCenter());
    screen.frames(2);
    EXPECT_TRUE(screen.driver.shows("load lg.cfg (pick the parts first)"));
    screen.click("> lg");
    EXPECT_EQ(screen.queued, std::vector<std::string>{"loadconfig lg"});
}

TEST(ConfigsSection, SavingQueuesTheTrimmedNameAndListsItOnceAsTyped) {
    ScreenFixture screen;
    screen.frames(2);
    screen.click("e.g. lg, potato");
    screen.driver.type("  LG ");
    // This frame lets the typed text reach view.config_name before the save button reads it.
    screen.frame();
    screen.click("> save");
    EXPECT_EQ(screen.queued, std::vector<std::string>{"writeconfig LG"});
    EXPECT_TRUE(screen.view.config_name.empty());
    // Only the outer blanks are removed and the capitals stay. The name is added to the list when
    // the command is queued, without reading the folder again.
    EXPECT_EQ(screen.view.saved_configs, std::vector<std::string>{"LG"});
    screen.frame();
    EXPECT_TRUE(screen.driver.shows("> LG")) << "listed before the file exists";

    // Saving lg twice into a list of duel and zz puts it between them in sorted place and only
    // once. The field is filled again before the second save, because saving empties it.
    screen.view.saved_configs = {"duel", "zz"};
    screen.view.config_name = "lg";
    screen.frame();
    screen.click("> save");
    screen.view.config_name = "lg";
    screen.frame();
    screen.click("> save");
    EXPECT_EQ(screen.view.saved_configs, (std::vector<std::string>{"duel", "lg", "zz"}));
    // LG and two times lg: only the list drops repeats, and each save still queues its command, so
    // an existing config can be written again.
    EXPECT_EQ(screen.queued.size(), 3u);
}

TEST(ConfigsSection, SavingIsImpossibleWithABlankName) {
    ScreenFixture screen;
    screen.view.config_name = "   ";
    screen.frames(2);
    screen.click("> save");
    EXPECT_TRUE(screen.queued.empty());
    // The blanks stay as typed, which shows that the click did nothing, since a successful save
    // would have emptied the field.
    EXPECT_EQ(screen.view.config_name, "   ");
}

TEST(ConfigsSection, ANameThatWouldSplitTheCommandStaysOneWord) {
    ScreenFixture screen;
    screen.view.config_name = "lg;quit";
    screen.frames(2);
    screen.click("> save");
    // Without the quotes the semicolon would end writeconfig after lg and run quit as a command of
    // its own.
    EXPECT_EQ(screen.queued, std::vector<std::string>{"writeconfig \"lg;quit\""});
}

TEST(ConfigsSection, TheShareAndImportButtonsQueueTheirCommands) {
    ScreenFixture screen;
    screen.frames(2);
    struct Case {
        const char* button;
        const char* hover;
        const char* command;
    };
    for (const Case& c : {Case{"> copy share code", "your settings, binds and aliases as a code (sharecode)", "sharecode"},
                          Case{"> paste share code", "load the code on the clipboard (loadcode)", "loadcode"},
                          Case{"> import classic config", "your classic settings and binds (importclassic)",
                               "importclassic"}}) {
        // The screen is shared by the three cases, so the queue is emptied to let each one be
        // compared with exactly one command.
        screen.queued.clear();
        screen.driver.point_at(ui::find_widget(screen.driver.context, c.button)->rect.GetCenter());
        screen.frames(2);
        EXPECT_TRUE(screen.driver.shows(c.hover)) << c.button;
        screen.click(c.button);
        EXPECT_EQ(screen.queued, std::vector<std::string>{c.command}) << c.button;
    }
}

// The load dialog alone in a window, its answers kept.
struct DialogFixture {
    explicit DialogFixture(PendingConfig config) : pending(std::move(config)) {}

    // Draws one frame with the dialog filling the whole display. The dialog gets pending itself
    // and can change its parts, so ticks carry over from one frame to the next.
    void frame() {
        driver.frame([&](ui::UiContext& context, Instant) {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("load", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ConfigDialogResult answer = config_load_dialog(context, pending);
            ImGui::End();
            // The dialog answers in every frame, mostly with nothing. Only apply and cancel are
            // kept, so an empty answers list means no working button was clicked.
            if (answer.kind != ConfigDialogResult::Kind::nothing) answers.push_back(std::move(answer));
        });
    }
    void click(std::string_view label) {
        // The two frames after the click let its effect be drawn, such as the lines under an
        // opened header, before a test looks for them.
        driver.click(label);
        frame();
        frame();
    }

    PendingConfig pending;
    std::vector<ConfigDialogResult> answers;
    ui::testing::UiDriver driver;
};

// Four visuals lines with one network line in second place. The parts are mixed on purpose: text
// put together part by part would come out in another order than the file's.
constexpr std::string_view five_lines = "cg_fov 100\ncl_cmdrate 125\ncg_beams 0\ncg_drawgun 0\ncg_shadows 1\n";

// All parts start ticked, so apply without a click gives back the whole text unchanged. Parts
// without lines get no box, and a single line is counted as "1 line".
TEST(LoadDialog, EachPartWithLinesHasATickedBoxWithItsCount) {
    DialogFixture dialog(prepare_config_load("mine", five_lines, {}, ConfigSource::own));
    dialog.frame();
    dialog.frame();
    EXPECT_TRUE(dialog.driver.shows("load config: mine"));
    EXPECT_TRUE(dialog.driver.shows("tick the parts to load:"));
    EXPECT_TRUE(dialog.driver.shows("[visuals] 4 lines"));
    EXPECT_TRUE(dialog.driver.shows("[network] 1 line"));
    EXPECT_FALSE(dialog.driver.shows("[misc] 0 lines"));
    // The three blanks stand where a marked line has its exclamation mark and two blanks, so
    // marked and plain lines align.
    EXPECT_TRUE(dialog.driver.shows("   cg_fov 100"));
    EXPECT_FALSE(dialog.driver.shows("! marks commands that can disconnect you or close the game"));
    const float visuals = ui::find_widget(dialog.driver.context, "[visuals] 4 lines")->rect.Min.y;
    EXPECT_LT(visuals, ui::find_widget(dialog.driver.context, "[network] 1 line")->rect.Min.y) << "part order";
    dialog.click("> apply");
    ASSERT_EQ(dialog.answers.size(), 1u);
    EXPECT_EQ(dialog.answers[0].kind, ConfigDialogResult::Kind::apply);
    EXPECT_EQ(dialog.answers[0].text, five_lines);
}

TEST(LoadDialog, UntickingEveryPartDisablesApplyAndTickingAgainKeepsLineOrder) {
    DialogFixture dialog(prepare_config_load("mine", five_lines, {}, ConfigSource::own));
    dialog.frame();
    dialog.frame();
    dialog.click("[visuals] 4 lines");
    dialog.click("[network] 1 line");
    EXPECT_TRUE(dialog.pending.parts.empty());
    EXPECT_TRUE(dialog.driver.shows("[visuals] 4 lines")) << "unticked parts stay listed";
    // With no part ticked the button is disabled, and the click leaves no answer.
    dialog.click("> apply");
    EXPECT_TRUE(dialog.answers.empty());
    // Ticked in reverse, so parts holds network before visuals. The applied text still follows the
    // lines of the config, because parts only says which lines are kept, not where they go.
    dialog.click("[network] 1 line");
    dialog.click("[visuals] 4 lines");
    EXPECT_EQ(dialog.pending.parts, (std::vector<std::string>{"network", "visuals"}));
    dialog.click("> apply");
    ASSERT_EQ(dialog.answers.size(), 1u);
    EXPECT_EQ(dialog.answers[0].text, five_lines);

    dialog.click("[visuals] 4 lines");
    // Asks for the text without the dialog: with visuals unticked only the network line is left.
    EXPECT_EQ(applied_config_text(dialog.pending), "cl_cmdrate 125\n");
}

// The quit line gets the mark and cg_fov does not, and the line that explains the mark is shown
// here but not in the dialog for five_lines, which has nothing to mark.
TEST(LoadDialog, LinesThatCanDisconnectAreMarked) {
    DialogFixture dialog(prepare_config_load("theirs", "cg_fov 100\nquit\n", {}, ConfigSource::outside));
    dialog.frame();
    dialog.frame();
    EXPECT_TRUE(dialog.driver.shows("! marks commands that can disconnect you or close the game"));
    EXPECT_TRUE(dialog.driver.shows("!  quit"));
    EXPECT_TRUE(dialog.driver.shows("   cg_fov 100"));
}

TEST(LoadDialog, SkippedLinesAreCountedUnderACollapsingHeader) {
    // The skipped lines are passed apart from the config text, so they are only shown and are not
    // part of what apply would load.
    DialogFixture dialog(prepare_config_load("classic config (qzconfig.cfg)", "cg_fov 100\n",
                                             {"seta r_picmip 3", "seta cg_draw3dicons 0", "bind f3 vote yes"},
                                             ConfigSource::outside));
    dialog.frame();
    dialog.frame();
    EXPECT_TRUE(dialog.driver.shows("skipped: 3 lines varlo doesn't have"));
    // The header starts closed and shows just the count. The lines below it are drawn only after
    // the click opens it.
    EXPECT_FALSE(dialog.driver.shows("seta r_picmip 3"));
    dialog.click("skipped: 3 lines varlo doesn't have");
    EXPECT_TRUE(dialog.driver.shows("seta r_picmip 3"));
    EXPECT_TRUE(dialog.driver.shows("bind f3 vote yes"));

    // Empty text with one skipped line: the header appears even when there is nothing to load.
    DialogFixture one(prepare_config_load("x", "", {"seta r_picmip 3"}, ConfigSource::outside));
    one.frame();
    EXPECT_TRUE(one.driver.shows("skipped: 1 lines varlo doesn't have"));
}

// A config holding only a comment has no lines for any part, so a message replaces the request to
// tick parts. Cancel has to keep working, as it is the only button left that gives an answer.
TEST(LoadDialog, WithNothingToLoadApplyIsDisabledAndCancelAnswers) {
    DialogFixture dialog(prepare_config_load("empty", "// nothing\n", {}, ConfigSource::own));
    dialog.frame();
    dialog.frame();
    EXPECT_TRUE(dialog.driver.shows("nothing in it varlo can load"));
    EXPECT_FALSE(dialog.driver.shows("tick the parts to load:"));
    dialog.click("> apply");
    EXPECT_TRUE(dialog.answers.empty());
    dialog.click("> cancel");
    ASSERT_EQ(dialog.answers.size(), 1u);
    EXPECT_EQ(dialog.answers[0].kind, ConfigDialogResult::Kind::cancel);
}

}  // namespace
}  // namespace varlo
