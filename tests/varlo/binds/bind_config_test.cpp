/*
 * Checks the text that bind_config_text writes for a Binds record, and that the text can be read
 * back. Nothing is written while the keys equal the defaults and no mode is stored. Changed keys
 * give unbindall followed by the complete list of binds, and stored modes follow as bindmode
 * lines. Most tests change a default record and compare the whole text; the later ones tokenize
 * it, and the last runs the commands on a second record, so writer and reader have to agree on
 * quoting.
 */
#include "varlo/binds/bind_config.hpp"

#include <string>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "common/tokenizer.hpp"
#include "varlo/binds/bind_commands.hpp"

namespace varlo {
namespace {

using Lines = std::vector<std::string>;

Binds default_record() {
    Binds binds;
    default_binds(binds);
    return binds;
}

// The default binds with w's line in place of the default one.
std::string every_bind_with_w(std::string_view w_line) {
    // The lines follow the byte order of the key names, so ctrl comes after c, and f10 before f2.
    // Of the default keys w sorts last, which is why its line can simply be appended; a new
    // default such as x would have to go behind it.
    return "unbindall\n"
           "bind 1 \"weapon 1\"\n"
           "bind 6 \"weapon 6\"\n"
           "bind a \"+moveleft\"\n"
           "bind c \"+movedown\"\n"
           "bind ctrl \"+movedown\"\n"
           "bind d \"+moveright\"\n"
           "bind f \"savepos\"\n"
           "bind f1 \"serverbrowser\"\n"
           "bind f10 \"savefight\"\n"
           "bind f2 \"replays\"\n"
           "bind f9 \"savereplay\"\n"
           "bind mouse1 \"+attack\"\n"
           "bind mouse2 \"+attack2\"\n"
           "bind mouse4 \"+voicerecord\"\n"
           "bind mwheeldown \"weapprev\"\n"
           "bind mwheelup \"weapnext\"\n"
           "bind r \"loadpos\"\n"
           "bind s \"+back\"\n"
           "bind space \"+moveup\"\n"
           "bind t \"messagemode\"\n"
           "bind tab \"+scores\"\n" +
           std::string(w_line);
}

TEST(BindConfig, DefaultBindsAndNoModesWriteNothing) { EXPECT_EQ(bind_config_text(default_record()), ""); }

TEST(BindConfig, OneChangedBindWritesUnbindallAndEveryBind) {
    Binds binds = default_record();
    // The written text keeps the whole bind in one quoted word, so the inner quotes are gone: say
    // "go" ahead comes out as say go ahead.
    ASSERT_TRUE(bind_key(binds, "W", "say \"go\" ahead"));
    EXPECT_EQ(bind_config_text(binds), every_bind_with_w("bind w \"say go ahead\"\n"));
    // The same bind again is the defaults again.
    ASSERT_TRUE(bind_key(binds, "w", "+forward"));
    EXPECT_EQ(bind_config_text(binds), "");
    // So is a reset after any change.
    ASSERT_TRUE(unbind_key(binds, "w"));
    EXPECT_NE(bind_config_text(binds), "");
    default_binds(binds);
    EXPECT_EQ(bind_config_text(binds), "");
}

TEST(BindConfig, AnExtraBindOrALostOneCounts) {
    Binds binds = default_record();
    ASSERT_TRUE(unbind_key(binds, "w"));
    // With no line for w, the leading unbindall is what removes the default bind when the text is
    // run.
    EXPECT_EQ(bind_config_text(binds), every_bind_with_w(""));
    ASSERT_TRUE(bind_key(binds, "w", "+forward "));  // a trailing blank is a different text
    EXPECT_EQ(bind_config_text(binds), every_bind_with_w("bind w \"+forward \"\n"));
}

TEST(BindConfig, UnbindallAloneAndModesAfterTheBinds) {
    Binds binds = default_record();
    unbind_all(binds);
    // An empty record still differs from the defaults, so unbindall has to be written even with no
    // bind after it.
    EXPECT_EQ(bind_config_text(binds), "unbindall\n");
    set_bind_mode(binds, "+movedown", BindMode::toggle);
    set_bind_mode(binds, "god", BindMode::hold);
    // Modes come out sorted by action name, not in the order they were set, and without the plus
    // sign.
    EXPECT_EQ(bind_config_text(binds), "unbindall\nbindmode god hold\nbindmode movedown toggle\n");
}

TEST(BindConfig, OnlyAModeWritesOneBindmodeLine) {
    Binds binds = default_record();
    set_bind_mode(binds, "movedown", BindMode::toggle);
    // The keys are still the defaults here, so neither unbindall nor a bind line appears.
    EXPECT_EQ(bind_config_text(binds), "bindmode movedown toggle\n");
    set_bind_mode(binds, "movedown", BindMode::press);
    EXPECT_EQ(bind_config_text(binds), "");
}

TEST(BindConfig, KeyAndActionNamesReadBackAsOneWord) {
    Binds binds = default_record();
    // Unquoted, the semicolon would end the bindmode command and leave quit as a command of its
    // own.
    set_bind_mode(binds, "+x;quit", BindMode::toggle);
    // Without its sign this action has an empty name, which must be written as "" to remain a
    // word.
    set_bind_mode(binds, "+", BindMode::hold);
    ASSERT_TRUE(bind_key(binds, ";", "say hi"));
    const std::string text = bind_config_text(binds);
    // The semicolon sorts after the digits and before the letters, hence its place between 6 and
    // a.
    EXPECT_TRUE(text.starts_with("unbindall\nbind 1 \"weapon 1\"\nbind 6 \"weapon 6\"\nbind \";\" \"say hi\"\nbind a"))
        << text;
    EXPECT_TRUE(text.ends_with("bind w \"+forward\"\nbindmode \"\" hold\nbindmode \"x;quit\" toggle\n")) << text;
    const std::vector<CommandWords> commands = tokenize_commands(text);
    // One unbindall, 23 binds (the 22 defaults and the semicolon key) and two modes make 26
    // commands, with the modes at indexes 24 and 25.
    ASSERT_EQ(commands.size(), 26U);
    EXPECT_EQ(commands[3], (CommandWords{"bind", ";", "say hi"}));
    EXPECT_EQ(commands[24], (CommandWords{"bindmode", "", "hold"}));
    EXPECT_EQ(commands[25], (CommandWords{"bindmode", "x;quit", "toggle"}));
}

// Running the lines on a fresh client restores the binds and the modes: the
// ';' key stays one word, and an action's mode, written without its "+",
// is taken back for an action the client registers.
TEST(BindConfig, RunningTheLinesRestoresBindsAndModes) {
    Console console("/nonexistent/cfg");
    register_command(console, "+attack", "hold: fire");
    Binds binds = default_record();
    unbind_all(binds);
    ASSERT_TRUE(bind_key(binds, "f3", "echo pressed f3"));
    ASSERT_TRUE(bind_key(binds, ";", "say a; say //b"));
    ASSERT_TRUE(bind_key(binds, "MOUSE5", "+attack"));
    set_bind_mode(binds, "+attack", BindMode::toggle);
    set_bind_mode(binds, "strafehelper", BindMode::hold);

    // Starting from the defaults makes the unbindall line matter: without it the default keys
    // would stay beside the three restored ones.
    Binds restored = default_record();
    for (const CommandWords& words : tokenize_commands(bind_config_text(binds))) {
        const GameCommand command{ascii_lower(words[0]), CommandWords(words.begin() + 1, words.end())};
        // A bindmode command answers with one line, such as "attack is toggle", while unbindall
        // and bind answer with none.
        const Lines expected = command.name == "bindmode" ? Lines{words[1] + " is " + words[2]} : Lines{};
        ASSERT_EQ(run_bind_command(restored, console, command), expected) << words[0];
    }
    EXPECT_EQ(restored.keys, binds.keys);
    EXPECT_EQ(restored.modes, binds.modes);
}

}  // namespace
}  // namespace varlo
