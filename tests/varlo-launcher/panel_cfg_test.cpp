/*
 * Checks how the launcher's panel settings are parsed from text, turned back into text and kept in
 * a file, and how the version to run is chosen among the installed ones. The settings hold the
 * current choices together with a saved copy of them, and both parsing and writing bring that copy
 * up to date. The text cases work on strings alone. The file cases share a fixture that points
 * HOME at a temporary folder, so what one write leaves there is what the next read finds.
 */
#include "varlo-launcher/panel_cfg.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/support/file_size_cap.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using testing::TempFolder;

PanelChoices choices(std::string game, std::string editor, std::optional<std::string> picked) {
    return {std::move(game), std::move(editor), std::move(picked)};
}

TEST(PanelCfg, Reading) {
    struct Case {
        std::string_view what;
        std::string text;
        PanelChoices expected;
    };
    // A later line wins, but an empty one differs by keyword: "version" with no name keeps the
    // earlier 0.0.3, while "options game" with nothing after it empties the earlier options.
    // Keywords match in exact case and exactly one space may stand before the target, so "Version
    // x" and "options  game z" are both passed over. A byte that is not valid text costs only its
    // own line.
    const Case cases[] = {
        {"lines ended by CR LF", "version 0.0.3\r\noptions game -cg_fov 110 +exec mycfg\r\n",
         choices("-cg_fov 110 +exec mycfg", "", "0.0.3")},
        {"a version line without a name", "version 0.0.3\nversion\nversion \t \n", choices("", "", "0.0.3")},
        {"two version lines", "version 0.0.3\nversion  0.0.4-p17 \n", choices("", "", "0.0.4-p17")},
        {"lines of other keywords and targets",
         "Version x\noptions replays x\n# version y\noptions  game z\noptions\nversionx y\n",
         choices("", "", std::nullopt)},
        {"an options line emptied", "options game -cg_fov 110\noptions game\noptions editor  +map x ",
         choices("", "+map x", std::nullopt)},
        {"a last line without a newline", "options editor +devmap aggressor",
         choices("", "+devmap aggressor", std::nullopt)},
        {"a bad byte in one of three lines", "version 0.0.3\noptions game \xff-x\noptions editor +e\n",
         choices("", "+e", "0.0.3")},
        {"no file at all", "", choices("", "", std::nullopt)},
    };
    for (const Case& c : cases) {
        const PanelSettings settings = parse_panel_cfg(c.text);
        EXPECT_EQ(static_cast<const PanelChoices&>(settings), c.expected) << c.what;
        // Freshly parsed settings count as saved, so the copy equals the choices from the start.
        EXPECT_EQ(settings.saved, c.expected) << c.what;
    }
}

class PanelCfgFile : public ::testing::Test {
protected:
    PanelCfgFile() {
        env_.set("HOME", home_.path().string());
        env_.unset("LOCALAPPDATA");
    }
    std::filesystem::path file() const { return home_ / ".varlo/panel.cfg"; }

    TempFolder home_;
    // Declared after home_, so it is destroyed before the folder that HOME names.
    testing::ScopedEnv env_;
};

TEST_F(PanelCfgFile, MissingGivesTheDefaults) {
    const PanelSettings settings = read_panel_cfg();
    EXPECT_EQ(static_cast<const PanelChoices&>(settings), PanelChoices{});
    EXPECT_EQ(settings.saved, PanelChoices{});
}

// Without a pick there is no version line at all, but both options lines are written even when
// empty, with the space after the target kept.
TEST_F(PanelCfgFile, WritingWithNothingPickedGivesTwoLines) {
    PanelSettings settings;
    write_panel_cfg(settings);
    EXPECT_EQ(read_whole_file(file()).value(), "options game \noptions editor \n");
    EXPECT_EQ(settings.saved, PanelChoices{});
}

// Writing keeps outer blanks and reading drops them: the file holds two spaces after "game", and
// the value read back starts at "-cg_fov". The saved copy has the untrimmed text, as it is
// compared with the settings in memory.
TEST_F(PanelCfgFile, WrittenSettingsReadBackTrimmed) {
    PanelSettings settings;
    settings.picked_version = "0.0.3";
    settings.game_options = " -cg_fov 110 +exec mycfg ";
    settings.editor_options = "+devmap \"my map\"";
    write_panel_cfg(settings);
    EXPECT_EQ(read_whole_file(file()).value(),
              "version 0.0.3\noptions game  -cg_fov 110 +exec mycfg \noptions editor +devmap \"my map\"\n");
    EXPECT_EQ(settings.saved, static_cast<const PanelChoices&>(settings));
    const PanelSettings read = read_panel_cfg();
    EXPECT_EQ(static_cast<const PanelChoices&>(read),
              choices("-cg_fov 110 +exec mycfg", "+devmap \"my map\"", "0.0.3"));
}

// The file is replaced whole: a write that fails leaves the old one, and
// the saved copy takes the new values all the same.
TEST_F(PanelCfgFile, AFailedWriteLeavesTheOldFile) {
    PanelSettings settings;
    settings.picked_version = "0.0.3";
    write_panel_cfg(settings);
    const std::string before = read_whole_file(file()).value();
    // The first file is 44 bytes long; these 200 characters bring the next one to 244, well past
    // the cap of 64.
    settings.game_options = std::string(200, 'x');
    {
        testing::FileSizeCap cap(64);
        write_panel_cfg(settings);
    }
    EXPECT_EQ(read_whole_file(file()).value(), before);
    EXPECT_EQ(settings.saved, static_cast<const PanelChoices&>(settings));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
        names.push_back(entry.path().filename().string());
    // The folder listing shows that the failed write left no partial file beside the old one.
    EXPECT_EQ(names, std::vector<std::string>{"panel.cfg"});
}

// Options holding a line break stay one setting.
TEST(PanelCfg, ALineBreakInAValueStartsNoLineOfItsOwn) {
    // CR and LF each become one space, so "+e\r\noptions" turns into "+e  options" with two. Left
    // as they are, the second line of the game options would read as a version line and, being the
    // later one, replace 0.0.3 by 9.9.9.
    const PanelChoices written = choices("+set a 1\nversion 9.9.9", "+e\r\noptions game +x", "0.0.3");
    EXPECT_EQ(panel_cfg_text(written),
              "version 0.0.3\noptions game +set a 1 version 9.9.9\noptions editor +e  options game +x\n");
    const PanelSettings read = parse_panel_cfg(panel_cfg_text(written));
    EXPECT_EQ(read.picked_version, "0.0.3");
    EXPECT_EQ(read.game_options, "+set a 1 version 9.9.9");
}

// A pick counts only when it is installed under exactly that name: "0.0.4-P17" does not match
// "0.0.4-p17" and falls back to 0.0.5, the first entry. With nothing installed there is no
// version, whatever was picked.
TEST(PanelCfg, PickedVersion) {
    PanelSettings settings;
    const std::vector<std::string> installed{"0.0.5", "0.0.4-p17", "0.0.3"};
    EXPECT_EQ(find_picked_version(settings, installed), "0.0.5");
    settings.picked_version = "0.0.3";
    EXPECT_EQ(find_picked_version(settings, installed), "0.0.3");
    settings.picked_version = "0.0.4-P17";
    EXPECT_EQ(find_picked_version(settings, installed), "0.0.5");
    EXPECT_EQ(find_picked_version(settings, {}), std::nullopt);
}

TEST(PanelCfg, TargetNames) {
    EXPECT_EQ(launch_target_name(LaunchTarget::game), "game");
    EXPECT_EQ(launch_target_name(LaunchTarget::editor), "editor");
}

}  // namespace
}  // namespace varlo
