/*
 * Checks how a program's argument list becomes one line of console text, from two sides. The table
 * compares the exact text for each list, which settles where a command starts, which words get
 * quotes and where separators go. The two tests after it pass the text on to tokenize_commands and
 * compare words, so the quoting is judged by what the console reads back.
 */
#include "common/command_line.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tokenizer.hpp"

namespace varlo {
namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in failure messages
// in place of the struct's raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, BecomesOneConsoleText) {
    EXPECT_EQ(command_line_text(GetParam().arguments), GetParam().text);
}

// A lone "+" still opens a command, one with an empty name. After "status" it adds the separator
// "; " and then the space before "x", hence two spaces. At the start it leaves the text empty, so
// "status" gets no separator.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(
        CommandLineCase{"nothing", {}, ""},
        CommandLineCase{"one_command", {"+map", "q3dm17"}, "map q3dm17"},
        CommandLineCase{"two_commands", {"+set", "sv_hostname", "two words", "+map", "dm6"},
                        "set sv_hostname \"two words\"; map dm6"},
        CommandLineCase{"words_before_the_first_command", {"plain", "--info", "+map", "dm6"}, "map dm6"},
        CommandLineCase{"one_argument_holds_the_whole_command", {"+map dm6"}, "map dm6"},
        CommandLineCase{"minus_and_a_letter_starts_a_command", {"-console", "x"}, "console x"},
        CommandLineCase{"minus_and_a_digit_is_a_word", {"+echo", "-3", "-"}, "echo -3 -"},
        CommandLineCase{"info_later_is_a_word", {"+echo", "--info"}, "echo --info"},
        CommandLineCase{"semicolon_is_quoted", {"+echo", "a;b"}, "echo \"a;b\""},
        CommandLineCase{"comment_is_quoted", {"+connect", "http://host"}, "connect \"http://host\""},
        CommandLineCase{"tab_is_quoted", {"+echo", "a\tb"}, "echo \"a\tb\""},
        CommandLineCase{"unicode_space_is_quoted", {"+echo", "a\u3000b"}, "echo \"a\u3000b\""},
        CommandLineCase{"inner_quotes_are_kept", {"+echo", "say\"hi\""}, "echo say\"hi\""},
        CommandLineCase{"empty_argument_is_an_empty_quoted_word", {"+echo", "", "x"}, "echo \"\" x"},
        CommandLineCase{"empty_last_argument", {"+set", "sv_master", ""}, "set sv_master \"\""},
        CommandLineCase{"launcher_arguments", {"+exec", "serverapp"}, "exec serverapp"},
        CommandLineCase{"lone_plus_leaves_the_text_empty", {"+", "dropped", "+status"}, "status"},
        CommandLineCase{"lone_plus_after_a_command", {"+status", "+", "x"}, "status;  x"},
        CommandLineCase{"every_plus_starts_a_command", {"+set", "a", "+b"}, "set a; b"}),
    [](const testing::TestParamInfo<CommandLineCase>& item) { return std::string(item.param.name); });

// What the console makes of the text: the commands and words the operator
// meant.
TEST(CommandLine, TokenizesIntoTheIntendedCommands) {
    // The host name holds both a command separator and a comment start. Without quotes it would
    // end the set command early.
    const std::vector<std::string> arguments{"ignored", "+set", "sv_hostname", "my; //server", "+map", "dm6"};
    EXPECT_EQ(tokenize_commands(command_line_text(arguments)),
              (std::vector<CommandWords>{{"set", "sv_hostname", "my; //server"}, {"map", "dm6"}}));
}

TEST(CommandLine, AnEmptyArgumentStaysAnEmptyWord) {
    const std::vector<std::string> arguments{"+set", "sv_master", "", "+echo", "", "x"};
    EXPECT_EQ(tokenize_commands(command_line_text(arguments)),
              (std::vector<CommandWords>{{"set", "sv_master", ""}, {"echo", "", "x"}}));
}

}  // namespace
}  // namespace varlo
