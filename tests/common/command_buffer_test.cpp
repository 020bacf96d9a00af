#include "common/command_buffer.hpp"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/config_files.hpp"
#include "common/cvar.hpp"

namespace varlo {
namespace {

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

const Instant start = Instant{} + std::chrono::hours(1);

class CommandBufferTest : public testing::Test {
protected:
    CommandBufferTest() {
        register_cvar(console, "sensitivity", "2", "mouse speed");
        register_command(console, "+attack", "fire");
        register_command(console, "-attack", "stop firing");
        register_command(console, "map", "load a map");
        register_command(console, "tick", "count");
    }

    std::vector<GameCommand> run(std::string_view text, Instant now = start) {
        return execute_text(console, text, now);
    }

    // The lines printed by the text alone.
    Lines printed_by(std::string_view text) {
        console.output_lines.clear();
        run(text);
        return {console.output_lines.begin(), console.output_lines.end()};
    }

    const Cvar& cvar(std::string_view name) { return console[find_cvar(console, name).value()]; }

    Console console{"/nonexistent-varlo-cfg", start};
};

GameCommand tick() { return {"tick", {}}; }

// Every built-in and registered command in line order; the help listing
// leaves out the release half of held commands.
const Lines listing_without_releases = {
    "  +attack  fire",
    "  alias  make a command that runs others: alias <name> \"<commands>\" (alias alone lists them)",
    "  aliaslist  list every alias",
    "  clear  clear the console",
    "  cmdlist  list commands",
    "  configlist  list the configs in the cfg folder",
    "  cvarlist  list cvars, optionally filtered",
    "  echo  print text",
    "  exec  run a .cfg file (also how to switch to a saved config: exec lg)",
    "  help  how to use the console; help <name> explains a command or setting",
    "  map  load a map",
    "  reset  set a cvar back to its default",
    "  set  set a cvar, creating it if needed",
    "  tick  count",
    "  toggle  switch a cvar between 0 and 1",
    "  unalias  remove an alias: unalias <name>",
    "  wait  pause the commands that follow for n frames (default 1)",
    "  waitms  pause the commands that follow for n milliseconds",
};

Lines help_lines() {
    Lines lines = {
        "help <name>: explains one command or setting",
        "cmdlist: every command. cvarlist <word>: every setting with that word in its name",
        "typing a setting's name shows its value; '<setting> <value>' changes it",
        "several commands on one line: separate them with ;",
        "+name commands are held keys (+forward); -name lets go",
        "commands:",
    };
    lines.insert(lines.end(), listing_without_releases.begin(), listing_without_releases.end());
    return lines;
}

Lines cmdlist_lines() {
    Lines lines = listing_without_releases;
    lines.insert(lines.begin() + 1, "  -attack  stop firing");
    return lines;
}

struct TextCase {
    const char* name;
    const char* setup;  // run first; its lines are not compared
    const char* text;
    Lines expected;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class BuiltinTexts : public CommandBufferTest, public testing::WithParamInterface<TextCase> {};

TEST_P(BuiltinTexts, PrintExactly) {
    run(GetParam().setup);
    EXPECT_EQ(printed_by(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BuiltinTexts,
    testing::Values(
        TextCase{"help_intro_and_listing", "", "help", help_lines()},
        TextCase{"cmdlist_lists_releases", "", "cmdlist", cmdlist_lines()},
        TextCase{"help_builtin_any_case", "", "help SET", {"set: set a cvar, creating it if needed"}},
        TextCase{"help_alias_builtin",
                 "",
                 "help alias",
                 {"alias: make a command that runs others: alias <name> \"<commands>\" (alias alone lists them)"}},
        TextCase{"help_registered", "", "help -ATTACK", {"-attack: stop firing"}},
        TextCase{"help_cvar",
                 "sensitivity 3",
                 "help Sensitivity extra",
                 {"sensitivity (setting): mouse speed. now \"3\", default \"2\""}},
        TextCase{"help_unknown", "", "help Nope", {"no command or setting called nope. try: cvarlist nope"}},
        TextCase{"help_skips_aliases",
                 "alias go echo hi",
                 "help go",
                 {"no command or setting called go. try: cvarlist go"}},
        TextCase{"set_without_words", "", "set", {"usage: set <cvar> <value>"}},
        TextCase{"set_name_only", "", "set fresh", {"usage: set <cvar> <value>"}},
        TextCase{"reset_without_word", "", "reset", {"usage: reset <cvar>"}},
        TextCase{"reset_unknown_cvar", "", "reset nope", {"usage: reset <cvar>"}},
        TextCase{"toggle_without_word", "", "toggle", {"usage: toggle <cvar>"}},
        TextCase{"toggle_unknown_cvar", "", "toggle nope", {"usage: toggle <cvar>"}},
        TextCase{"exec_without_word", "", "exec", {"usage: exec <file>"}},
        TextCase{"waitms_without_word", "", "waitms", {"usage: waitms <milliseconds>"}},
        TextCase{"waitms_negative", "", "waitms -3", {"usage: waitms <milliseconds>"}},
        TextCase{"waitms_not_a_number", "", "waitms 1.5", {"usage: waitms <milliseconds>"}},
        TextCase{"waitms_beyond_64_bits", "", "waitms 18446744073709551616", {"usage: waitms <milliseconds>"}},
        TextCase{"unalias_without_word", "", "unalias", {"usage: unalias <name>"}},
        TextCase{"unalias_unknown", "", "unalias Nope", {"no alias called Nope"}},
        TextCase{"unknown_command_lowered", "", "Bogus 1 2", {"unknown command: bogus"}},
        TextCase{"echo_joins_with_one_blank", "", "echo A  \"b c\"   d", {"A b c d"}},
        TextCase{"echo_alone_prints_empty_line", "", "echo", {""}},
        TextCase{"cvar_shown_by_name",
                 "sensitivity 5",
                 "SENSITIVITY",
                 {"\"sensitivity\" is \"5\" (default \"2\")  mouse speed"}},
        TextCase{"no_aliases", "", "alias", {"no aliases. make one: alias <name> \"<commands>\""}},
        TextCase{"aliaslist_without_aliases", "", "aliaslist", {"no aliases. make one: alias <name> \"<commands>\""}},
        TextCase{"alias_listing_by_name",
                 "alias b echo b; alias A \"echo a; echo c\"",
                 "alias",
                 {"a = \"echo a; echo c\"", "b = \"echo b\""}},
        TextCase{"aliaslist_listing", "alias go echo hi", "aliaslist", {"go = \"echo hi\""}},
        TextCase{"alias_shown_as_written", "alias go echo hi", "alias GO", {"GO = \"echo hi\""}},
        TextCase{"alias_missing", "", "alias Missing", {"no alias called Missing"}},
        TextCase{"alias_of_cvar_refused",
                 "",
                 "alias SENSITIVITY echo x",
                 {"sensitivity is already a command or setting"}},
        TextCase{"alias_of_builtin_refused", "", "alias Echo x", {"echo is already a command or setting"}},
        TextCase{"alias_of_registered_refused", "", "alias map x", {"map is already a command or setting"}},
        TextCase{"cvarlist_all",
                 "set zoom 1",
                 "cvarlist",
                 {"sensitivity \"2\"  mouse speed", "zoom \"1\"  "}},
        TextCase{"cvarlist_filter_lowered", "set zoom 1", "cvarlist SENS", {"sensitivity \"2\"  mouse speed"}},
        TextCase{"cvarlist_no_match", "", "cvarlist zzz", {}},
        TextCase{"clear_empties_ring", "", "echo a; clear; echo b", {"b"}}));

TEST_F(CommandBufferTest, SelfCallingAliasStopsAfter10000Commands) {
    run("alias loop \"tick; loop\"");
    console.output_lines.clear();
    std::vector<GameCommand> commands = run("loop; echo never");
    // loop and tick alternate: 10000 commands are 5000 of each.
    EXPECT_EQ(commands, std::vector<GameCommand>(5000, tick()));
    EXPECT_EQ(Lines(console.output_lines.begin(), console.output_lines.end()),
              Lines{"command buffer overflow (does a .cfg exec itself?), cleared"});
    EXPECT_TRUE(console.command_buffer.empty());
    // The count is per run: the next run starts afresh.
    EXPECT_EQ(run("tick"), std::vector<GameCommand>{tick()});
}

TEST_F(CommandBufferTest, RegisteredCommandsComeBackInOrderAfterTheRun) {
    std::vector<GameCommand> commands = run("MAP Square; sensitivity 7; +Attack X y; map two");
    std::vector<GameCommand> expected = {{"map", {"Square"}}, {"+attack", {"X", "y"}}, {"map", {"two"}}};
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(cvar("sensitivity").value, "7");  // already in effect when the caller sees the list
}

TEST_F(CommandBufferTest, WaitSplitsARunAcrossFrames) {
    EXPECT_EQ(run("+attack; wait; -attack"), (std::vector<GameCommand>{{"+attack", {}}}));
    EXPECT_EQ(console.wait_frames, 1u);
    EXPECT_EQ(console_frame(console, start), (std::vector<GameCommand>{{"-attack", {}}}));
    EXPECT_TRUE(console.command_buffer.empty());
}

TEST_F(CommandBufferTest, WaitFivePausesFiveFrames) {
    run("wait 5; tick");
    for (int frame = 1; frame < 5; ++frame) EXPECT_TRUE(console_frame(console, start).empty()) << frame;
    EXPECT_EQ(console_frame(console, start), std::vector<GameCommand>{tick()});
}

TEST_F(CommandBufferTest, WaitWordsThatDoNotReadPauseOneFrame) {
    struct Case {
        const char* text;
        uint32_t frames;
    };
    for (Case c : {Case{"wait", 1}, Case{"wait 0", 1}, Case{"wait -3", 1}, Case{"wait abc", 1},
                   Case{"wait 4294967296", 1}, Case{"wait 5", 5}, Case{"wait +7", 7},
                   Case{"wait 4294967295", 4294967295u}}) {
        console.wait_frames = 0;
        run(c.text);
        EXPECT_EQ(console.wait_frames, c.frames) << c.text;
    }
}

TEST_F(CommandBufferTest, TextQueuedDuringAPauseWaitsBehindIt) {
    run("wait; map a");
    EXPECT_TRUE(run("map b").empty());
    std::vector<GameCommand> expected = {{"map", {"a"}}, {"map", {"b"}}};
    EXPECT_EQ(console_frame(console, start), expected);
}

TEST_F(CommandBufferTest, WaitmsPausesUntilTheTimeHasCome) {
    EXPECT_TRUE(run("waitms 100; tick").empty());
    EXPECT_TRUE(run_commands(console, start + milliseconds(99)).empty());
    EXPECT_EQ(run_commands(console, start + milliseconds(100)), std::vector<GameCommand>{tick()});
    EXPECT_FALSE(console.wait_until.has_value());
}

TEST_F(CommandBufferTest, WaitmsZeroRunsAtTheNextRun) {
    EXPECT_TRUE(run("waitms +0; tick").empty());
    EXPECT_EQ(run_commands(console, start), std::vector<GameCommand>{tick()});
}

TEST_F(CommandBufferTest, HugeWaitmsSaturatesInsteadOfWrapping) {
    for (const char* text : {"waitms 18446744073709551615; tick", "waitms 9223372036854775807; tick",
                             "waitms 9223372036855; tick"}) {
        console.wait_until.reset();
        console.command_buffer.clear();
        EXPECT_TRUE(run(text).empty()) << text;
        EXPECT_EQ(console.wait_until, Instant::max()) << text;
        EXPECT_TRUE(run_commands(console, start + std::chrono::hours(24 * 365 * 100)).empty()) << text;
    }
}

TEST_F(CommandBufferTest, LargestWaitmsThatFitsIsExact) {
    Instant now = Instant{} + milliseconds(1);
    auto room = std::chrono::duration_cast<milliseconds>(Instant::max() - now).count();
    execute_text(console, "waitms " + std::to_string(room), now);
    EXPECT_EQ(console.wait_until, now + milliseconds(room));
}

TEST_F(CommandBufferTest, AliasesResolveBeforeCvarsButHelpShowsTheCvar) {
    run("alias shadow echo from alias; set shadow 5");
    EXPECT_EQ(cvar("shadow").value, "5");
    EXPECT_EQ(printed_by("SHADOW"), Lines{"from alias"});
    EXPECT_EQ(printed_by("help shadow"), Lines{"shadow (setting): . now \"5\", default \"5\""});
}

TEST_F(CommandBufferTest, AliasWithQuotedCommandsRunsThemEachTime) {
    run("alias both \"map a; map b\"");
    std::vector<GameCommand> expected = {{"map", {"a"}}, {"map", {"b"}}};
    EXPECT_EQ(run("both extra words"), expected);
    EXPECT_EQ(run("BOTH"), expected);
}

TEST_F(CommandBufferTest, AliasTextRunsBeforeWhatWasQueued) {
    run("alias two \"map a; map b\"");
    std::vector<GameCommand> expected = {{"map", {"a"}}, {"map", {"b"}}, {"map", {"c"}}};
    EXPECT_EQ(run("two; map c"), expected);
}

TEST_F(CommandBufferTest, AliasArgumentsAreJoinedWithoutQuotes) {
    run("alias say2 map \"a b\" c");
    EXPECT_EQ(console.aliases.at("say2"), "map a b c");
    EXPECT_EQ(run("say2"), (std::vector<GameCommand>{{"map", {"a", "b", "c"}}}));
}

TEST_F(CommandBufferTest, AliasReplacedSilentlyAndRemoved) {
    run("alias go map a");
    EXPECT_TRUE(printed_by("alias GO map b").empty());
    EXPECT_EQ(run("go"), (std::vector<GameCommand>{{"map", {"b"}}}));
    EXPECT_TRUE(printed_by("unalias Go").empty());
    EXPECT_TRUE(console.aliases.empty());
}

TEST_F(CommandBufferTest, SetCreatesAnUnregisteredCvar) {
    run("set Fresh 5 ignored");
    const Cvar& fresh = cvar("fresh");
    EXPECT_EQ(fresh.name, "fresh");
    EXPECT_EQ(fresh.value, "5");
    EXPECT_EQ(fresh.default_value, "5");
    EXPECT_EQ(fresh.help, "");
    EXPECT_FALSE(fresh.registered);
    run("set fresh 6");
    EXPECT_EQ(cvar("fresh").value, "6");
    EXPECT_EQ(console.cvars.size(), 2u);
    run("set onlyname");
    EXPECT_FALSE(find_cvar(console, "onlyname").has_value());
}

TEST_F(CommandBufferTest, CvarSetByBareNameToggledAndReset) {
    run("sensitivity 4 5");
    EXPECT_EQ(cvar("sensitivity").value, "4");
    run("sensitivity TOGGLE");
    EXPECT_EQ(cvar("sensitivity").value, "0");
    run("toggle SENSITIVITY");
    EXPECT_EQ(cvar("sensitivity").value, "1");
    run("reset sensitivity");
    EXPECT_EQ(cvar("sensitivity").value, "2");
}

TEST_F(CommandBufferTest, RegisteringAgainReplacesTheHelp) {
    register_command(console, "MAP", "change the map");
    EXPECT_EQ(printed_by("help map"), Lines{"map: change the map"});
}

TEST_F(CommandBufferTest, TypedLinesAreEchoedKeptAndRun) {
    std::vector<GameCommand> commands = submit_console_line(console, "  map  a  \t", start);
    EXPECT_EQ(commands, (std::vector<GameCommand>{{"map", {"a"}}}));
    EXPECT_EQ(console.output_lines.back(), "] map  a");
    EXPECT_EQ(console.history, Lines{"map  a"});
}

TEST_F(CommandBufferTest, BlankTypedLineIsIgnored) {
    EXPECT_TRUE(submit_console_line(console, " \t\u3000 ", start).empty());
    EXPECT_TRUE(console.output_lines.empty());
    EXPECT_TRUE(console.history.empty());
}

TEST_F(CommandBufferTest, HistoryDropsOnlyRepeatsInARow) {
    for (const char* line : {"echo a", "echo a", "echo b", "echo a"}) submit_console_line(console, line, start);
    EXPECT_EQ(console.history, (Lines{"echo a", "echo b", "echo a"}));
}

TEST_F(CommandBufferTest, TypedLineWithWaitEchoesAtOnce) {
    EXPECT_TRUE(submit_console_line(console, "wait; echo later", start).empty());
    EXPECT_EQ(Lines(console.output_lines.begin(), console.output_lines.end()), Lines{"] wait; echo later"});
    console_frame(console, start);
    EXPECT_EQ(console.output_lines.back(), "later");
}

TEST_F(CommandBufferTest, HistoryKeepsTheNewestLinesUpToItsCapacity) {
    const std::size_t typed = history_capacity + 3;
    for (std::size_t i = 0; i < typed; ++i) submit_console_line(console, "echo " + std::to_string(i), start);
    ASSERT_EQ(console.history.size(), history_capacity);
    EXPECT_EQ(console.history.front(), "echo 3");
    EXPECT_EQ(console.history.back(), "echo " + std::to_string(typed - 1));
    // A repeat of the newest line is still not kept twice.
    submit_console_line(console, "echo " + std::to_string(typed - 1), start);
    EXPECT_EQ(console.history.size(), history_capacity);
    EXPECT_EQ(console.history.front(), "echo 3");
}

// The ranked key and its like: nothing the console prints or keeps holds
// the value once the cvar is marked secret.
class SecretCvarTest : public CommandBufferTest {
protected:
    SecretCvarTest() {
        mark_cvar_secret(console, register_cvar(console, "sv_rankedkey", "", "the ranked key"));
    }

    Lines typed(std::string_view line) {
        console.output_lines.clear();
        submit_console_line(console, line, start);
        return {console.output_lines.begin(), console.output_lines.end()};
    }
};

TEST_F(SecretCvarTest, TypedSettingsAreEchoedHiddenAndKeptOutOfTheHistory) {
    struct Case {
        const char* line;
        const char* echo;
    };
    const Case cases[] = {
        {"sv_rankedkey s3cret", "] sv_rankedkey (hidden)"},
        {"  SV_RANKEDKEY \"s3 cret\"  ", "] SV_RANKEDKEY (hidden)"},
        {"set sv_rankedkey s3cret", "] set sv_rankedkey (hidden)"},
        {"echo one; set sv_rankedkey s3cret extra; echo \"two words\"",
         "] echo one; set sv_rankedkey (hidden) (hidden); echo \"two words\""},
    };
    for (const Case& c : cases) {
        Lines printed = typed(c.line);
        ASSERT_FALSE(printed.empty()) << c.line;
        EXPECT_EQ(printed.front(), c.echo);
        for (const std::string& line : printed) EXPECT_FALSE(line.contains("s3")) << line;
        EXPECT_TRUE(cvar("sv_rankedkey").value.starts_with("s3")) << c.line;
    }
    EXPECT_TRUE(console.history.empty());
}

TEST_F(SecretCvarTest, LinesThatOnlyNameTheSecretAreEchoedAsTyped) {
    EXPECT_EQ(typed("sv_rankedkey").front(), "] sv_rankedkey");
    EXPECT_EQ(typed("help sv_rankedkey").front(), "] help sv_rankedkey");
    EXPECT_EQ(typed("set sv_rankedkey").front(), "] set sv_rankedkey");
    EXPECT_EQ(console.history, (Lines{"sv_rankedkey", "help sv_rankedkey", "set sv_rankedkey"}));
}

TEST_F(SecretCvarTest, DisplaysHideTheValueButShowThatItIsUnset) {
    EXPECT_EQ(printed_by("sv_rankedkey"), Lines{"\"sv_rankedkey\" is \"\" (default \"\")  the ranked key"});
    run("set sv_rankedkey s3cret");
    EXPECT_EQ(printed_by("sv_rankedkey"),
              Lines{"\"sv_rankedkey\" is \"(hidden)\" (default \"\")  the ranked key"});
    EXPECT_EQ(printed_by("help sv_rankedkey"),
              Lines{"sv_rankedkey (setting): the ranked key. now \"(hidden)\", default \"\""});
    EXPECT_EQ(printed_by("cvarlist rankedkey"), Lines{"sv_rankedkey \"(hidden)\"  the ranked key"});
    EXPECT_EQ(printed_by("cvarlist sens"), Lines{"sensitivity \"2\"  mouse speed"});
}

TEST_F(SecretCvarTest, AnAliasThatSetsTheSecretIsShownHiddenEverywhere) {
    struct Case {
        const char* line;
        const char* echo;
        const char* shown;  // the alias as `alias k` and `aliaslist` show it
    };
    const Case cases[] = {
        {"alias k \"set sv_rankedkey s3cret\"", "] alias k \"set sv_rankedkey (hidden)\"",
         "k = \"set sv_rankedkey (hidden)\""},
        {"alias K set SV_RANKEDKEY s3cret", "] alias K \"set SV_RANKEDKEY (hidden)\"",
         "k = \"set SV_RANKEDKEY (hidden)\""},
        {"alias k \"echo hi; sv_rankedkey s3cret\"", "] alias k \"echo hi; sv_rankedkey (hidden)\"",
         "k = \"echo hi; sv_rankedkey (hidden)\""},
        {"echo a; alias k sv_rankedkey s3cret", "] echo a; alias k \"sv_rankedkey (hidden)\"",
         "k = \"sv_rankedkey (hidden)\""},
        // A definition inside a definition.
        {"alias k alias j sv_rankedkey s3cret", "] alias k \"alias j \"sv_rankedkey (hidden)\"\"",
         "k = \"alias j \"sv_rankedkey (hidden)\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        console.aliases.clear();
        Lines printed = typed(c.line);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.front(), c.echo);
        EXPECT_EQ(typed("alias k"), (Lines{"] alias k", c.shown}));
        EXPECT_EQ(typed("aliaslist"), (Lines{"] aliaslist", c.shown}));
        for (const std::string& line : console.output_lines) EXPECT_FALSE(line.contains("s3")) << line;
        for (const std::string& line : console.history) EXPECT_FALSE(line.contains("s3")) << line;
    }
    // The alias still does what it was made for.
    typed("alias k \"set sv_rankedkey s3cret\"");
    typed("k");
    EXPECT_EQ(cvar("sv_rankedkey").value, "s3cret");
}

TEST_F(SecretCvarTest, AnAliasDefinedByAConfigIsListedHidden) {
    run("alias k \"set sv_rankedkey s3cret\"; alias hi \"echo hi\"");
    EXPECT_EQ(printed_by("aliaslist"), (Lines{"hi = \"echo hi\"", "k = \"set sv_rankedkey (hidden)\""}));
}

TEST_F(SecretCvarTest, AnAliasWithoutSecretsIsEchoedAndKeptAsTyped) {
    EXPECT_EQ(typed("alias hi \"echo sv_rankedkey s3\"").front(), "] alias hi \"echo sv_rankedkey s3\"");
    EXPECT_EQ(typed("alias hi").back(), "hi = \"echo sv_rankedkey s3\"");
    EXPECT_EQ(console.history, (Lines{"alias hi \"echo sv_rankedkey s3\"", "alias hi"}));
}

}  // namespace
}  // namespace varlo
