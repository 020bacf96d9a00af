// A loaded config split into its lines: each command's part, the mark on
// commands that may end the connection, the rebuilt text, the pending load
// with its parts (backend changes kept out of configs from others), the part
// keywords and the part filter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tokenizer.hpp"
#include "varlo/configs/config_lines.hpp"

namespace varlo {
namespace {

// One command as text, with the part it belongs to and whether it must carry the mark for ending
// the connection.
struct LineCase {
    std::string text;
    std::string part;
    bool may_disconnect;
};

TEST(ConfigLines, PartAndMarkOfEachCommand) {
    // For set, its variants, reset and toggle the second word decides the part; a bare setting
    // name decides by itself, and case is ignored. Anything without a part of its own lands in
    // misc. The mark looks for whole words at any depth, so "say I QUIT now" has it while "say
    // quitter" and "reconnect" don't.
    const std::vector<LineCase> cases = {
        {"set cg_fov 110", "visuals", false},
        {"SET CG_FOV 110", "visuals", false},
        {"cg_fov 110", "visuals", false},
        {"CG_FOV", "visuals", false},
        {"set", "misc", false},
        {"set nosuch 1", "misc", false},
        {"seta snd_chat_vol 0.5", "sounds", false},
        {"sets snd_chat 0.5", "sounds", false},
        {"setu m_dpi 800", "mouse & controls", false},
        {"reset cl_menubeam", "menu", false},
        {"toggle cg_drawfps", "hud & crosshair", false},
        {"set g_gravity 800", "misc", false},
        {"set net_fakelag 50", "misc", false},
        {"pmove_airaccel 3", "misc", false},
        {"bind mouse1 +attack", "mouse & controls", false},
        {"unbind w", "mouse & controls", false},
        {"unbindall", "mouse & controls", false},
        {"BINDRESET", "mouse & controls", false},
        {"bindmode god hold", "mouse & controls", false},
        {"alias go \"set cg_fov 90\"", "mouse & controls", false},
        {"unalias go", "mouse & controls", false},
        {"alias q \"echo bye; quit\"", "mouse & controls", true},
        {"bind k disconnect", "mouse & controls", true},
        {"connect 1.2.3.4", "misc", true},
        {"connect", "misc", true},
        {"say I QUIT now", "misc", true},
        {"reconnect", "misc", false},
        {"say quitter", "misc", false},
        {"echo \"x\xc2\xa0quit\"", "misc", true},  // no-break space is white space
        {"echo \"a;Disconnect;b\"", "misc", true},
    };
    for (const LineCase& c : cases) {
        const std::vector<CommandWords> commands = tokenize_commands(c.text);
        // A semicolon inside quotes doesn't split a command, so the alias holding "echo bye; quit"
        // still counts as one. The check also guards commands[0] below.
        ASSERT_EQ(commands.size(), 1u) << c.text;
        const std::optional<ConfigLine> line = classify_config_command(commands[0]);
        ASSERT_TRUE(line) << c.text;
        EXPECT_EQ(line->part, c.part) << c.text;
        EXPECT_EQ(line->may_disconnect, c.may_disconnect) << c.text;
    }
    // A command without words has no part, not even misc.
    EXPECT_EQ(classify_config_command(CommandWords{}), std::nullopt);
}

TEST(ConfigLines, WordsRebuiltSoTheyReadBack) {
    // Quotes go only around words that need them: those with a blank or a semicolon, and the empty
    // word, which would vanish without them.
    EXPECT_EQ(join_command_words(CommandWords{"echo", "a b", "", "x;y"}), "echo \"a b\" \"\" \"x;y\"");
    // Case is kept as typed, although the part lookup ignores it.
    EXPECT_EQ(join_command_words(CommandWords{"SET", "CG_FOV", "110"}), "SET CG_FOV 110");
    // Without quotes the tokenizer would take "//h" for a comment.
    const std::string rebuilt = join_command_words(CommandWords{"set", "cl_backend", "https://h"});
    EXPECT_EQ(rebuilt, "set cl_backend \"https://h\"");
    EXPECT_EQ(tokenize_commands(rebuilt), (std::vector<CommandWords>{{"set", "cl_backend", "https://h"}}));
    // Parsing goes through the same rebuilding, so the trailing comment is gone and the line
    // equals the text joined by hand.
    EXPECT_EQ(parse_config_text("set cl_backend \"https://h\" // the backend\n")[0].text, rebuilt);
}

TEST(ConfigLines, ParsedTextSkipsEmptyCommandsAndComments) {
    // The text mixes in what must yield no line: a comment, empty lines, a doubled semicolon and a
    // carriage return. The quotes around 100 and +forward disappear because neither word needs
    // them.
    const std::vector<ConfigLine> lines =
        parse_config_text("// header\n\nset cg_fov \"100\";; bind w \"+forward\"\r\n  \nconnect x // go\n");
    EXPECT_EQ(lines, (std::vector<ConfigLine>{{"set cg_fov 100", "visuals", false},
                                              {"bind w +forward", "mouse & controls", false},
                                              {"connect x", "misc", true}}));
}

TEST(ConfigLines, PendingLoadHasEveryUsedPartInPartOrder) {
    // An empty text is no error: the title is kept and the lists stay empty.
    EXPECT_EQ(prepare_config_load("lg.cfg", "", {}, ConfigSource::own), (PendingConfig{"lg.cfg", {}, {}, {}}));
    const PendingConfig misc = prepare_config_load("a share code", "echo hi\nsay yo", {}, ConfigSource::outside);
    // Two misc lines give one entry, since a part is listed once however many lines use it.
    EXPECT_EQ(misc.parts, (std::vector<std::string>{"misc"}));
    EXPECT_EQ(misc.lines.size(), 2u);

    // The text deliberately starts with a mouse setting. Lines keep the order of the text, while
    // parts follow a fixed order that puts visuals first and misc last.
    const PendingConfig mixed = prepare_config_load(
        "classic config (a.cfg)", "set m_dpi 800\nset cg_fov 90\necho hi\nset s_volume 1\nset cl_menubeam 0",
        {"seta r_picmip 3"}, ConfigSource::own);
    EXPECT_EQ(mixed.title, "classic config (a.cfg)");
    // Lines the caller had already skipped are handed on unchanged.
    EXPECT_EQ(mixed.skipped, (std::vector<std::string>{"seta r_picmip 3"}));
    EXPECT_EQ(mixed.parts, (std::vector<std::string>{"visuals", "sounds", "menu", "mouse & controls", "misc"}));
    EXPECT_EQ(mixed.lines.front().text, "set m_dpi 800");
}

// A config from someone else never reaches the backend address, directly or
// through an alias or bind that would set it later; the player's own saved
// config may.
TEST(ConfigLines, BackendLinesStayOutOfConfigsFromOthers) {
    // Besides the plain setting, the name appears inside an alias, inside a bind in capitals, and
    // as the start of a longer word.
    const std::string text =
        "set cl_backend x\nalias a \"cl_backend x\"\nbind k \"set CL_BACKEND x\"\nset cg_fov 90\necho cl_backendless\n";
    const PendingConfig outside = prepare_config_load("a share code", text, {"earlier"}, ConfigSource::outside);
    // The caller's own entry comes first, then the refused lines in text order. The search is for
    // the name anywhere in a line, so the harmless "cl_backendless" is refused too.
    EXPECT_EQ(outside.skipped, (std::vector<std::string>{"earlier", "set cl_backend x", "alias a \"cl_backend x\"",
                                                         "bind k \"set CL_BACKEND x\"", "echo cl_backendless"}));
    EXPECT_EQ(outside.lines, (std::vector<ConfigLine>{{"set cg_fov 90", "visuals", false}}));
    // Parts are worked out from the lines that remain, so refused lines add neither network nor
    // mouse & controls.
    EXPECT_EQ(outside.parts, (std::vector<std::string>{"visuals"}));

    const PendingConfig own = prepare_config_load("lg.cfg", text, {}, ConfigSource::own);
    EXPECT_EQ(own.lines.size(), 5u);
    EXPECT_TRUE(own.skipped.empty());
    // Five lines make four parts, because the alias and the bind share mouse & controls.
    EXPECT_EQ(own.parts, (std::vector<std::string>{"visuals", "mouse & controls", "network", "misc"}));
}

TEST(ConfigLines, PartKeywords) {
    EXPECT_EQ(part_of_keyword("HUD"), "hud & crosshair");
    EXPECT_EQ(part_of_keyword("Controls"), "mouse & controls");
    EXPECT_EQ(part_of_keyword("misc"), "misc");
    const std::string list = " (parts: visuals, models, hud, sounds, graphics, menu, controls, network, misc)";
    // Keywords are single words, and the full title of a part isn't one of them, even though it is
    // what a keyword turns into.
    EXPECT_EQ(part_of_keyword("hud & crosshair"), std::unexpected("no part called hud & crosshair" + list));
    // The message has two blanks in a row here: one before the missing name and one that starts
    // the list.
    EXPECT_EQ(part_of_keyword(""), std::unexpected("no part called " + list));

    // The result follows the typed words one for one, so a repeated keyword gives a repeated
    // title.
    EXPECT_EQ(parse_config_parts(CommandWords{"HUD", "Controls", "hud"}),
              (std::vector<std::string_view>{"hud & crosshair", "mouse & controls", "hud & crosshair"}));
    // Reading stops at the first unknown word, so "bogus" is never mentioned.
    EXPECT_EQ(parse_config_parts(CommandWords{"hud", "crosshair", "bogus"}),
              std::unexpected("no part called crosshair" + list));
    // No words give an empty list and no error, so a caller has to decide for itself what that
    // means.
    EXPECT_EQ(parse_config_parts(CommandWords{}), std::vector<std::string_view>{});
}

TEST(ConfigLines, FilterKeepsRebuiltLinesOfTheParts) {
    const std::string text =
        "// saved by varlo whenever a setting changes; your own commands go in autoexec.cfg\n"
        "set cg_fov \"100\"\n"
        "set name \"a b\"\n"
        "set snd_chat_vol \"0.5\"\n"
        "set s_volume \"0.3\"\n"
        "unbindall\n"
        "bind w \"+forward\"\n"
        "alias go \"say hi\"\n"
        "echo done\n";
    const std::vector<std::string_view> titles{"sounds", "misc"};
    // Kept lines stay in text order, not grouped by title. The name setting counts as misc, and
    // its value keeps its quotes for the blank while 0.5 loses them. The header comment and the
    // bind and alias lines drop out.
    EXPECT_EQ(filter_config_parts(text, titles),
              "set name \"a b\"\nset snd_chat_vol 0.5\nset s_volume 0.3\necho done\n");
    const std::vector<std::string_view> none{"network"};
    // A part that no line uses gives an empty text.
    EXPECT_EQ(filter_config_parts(text, none), "");
}

}  // namespace
}  // namespace varlo
