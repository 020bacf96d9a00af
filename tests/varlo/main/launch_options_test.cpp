/*
 * Checks, table by table, how the program's arguments are split into launch options and a
 * remainder, and how arguments are turned into one line of console text. Each row feeds a
 * parameterized test that compares the complete result, so a flag that is wrongly kept or dropped
 * shows up as well. A last test feeds the built text back through the tokenizer to prove that a
 * word cannot break out into a command.
 */
#include "varlo/main/app/launch_options.hpp"

#include <ostream>

#include <gtest/gtest.h>

#include "common/tokenizer.hpp"

namespace varlo {
namespace {

using Arguments = std::vector<std::string>;

struct LaunchCase {
    const char* name;
    Arguments arguments;
    LaunchOptions options;
    Arguments rest;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; failures then print the case name.
void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

class LaunchOptionsTable : public testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchOptionsTable, TakesTheFlagsAndKeepsTheRest) {
    ReadLaunchOptions read = read_launch_options(GetParam().arguments);
    EXPECT_EQ(read.options, GetParam().options);
    EXPECT_EQ(read.rest, GetParam().rest);
}

// An empty rectangle stands for a --menu flag without four usable numbers after it.
LaunchOptions menu(std::optional<MenuRect> rect) {
    LaunchOptions options;
    options.menu_requested = true;
    options.menu_rect = rect;
    return options;
}

// The rectangle is taken whole or not at all: a zero width, a missing number or a non-number
// leaves every word in the rest. In the last row the repeated --handed-over and -console are
// swallowed, while the second --menu stays.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchOptionsTable,
    testing::Values(
        LaunchCase{"nothing", {}, {}, {}},
        LaunchCase{"menu_rectangle", {"--menu", "10", "20", "800", "600", "+god"}, menu(MenuRect{10, 20, 800, 600}),
                   {"+god"}},
        LaunchCase{"negative_position", {"--menu", "-10", "+20", "800", "600"}, menu(MenuRect{-10, 20, 800, 600}), {}},
        LaunchCase{"zero_width_keeps_the_numbers", {"--menu", "10", "20", "0", "600"}, menu(std::nullopt),
                   {"10", "20", "0", "600"}},
        LaunchCase{"too_few_numbers", {"+god", "--menu", "10", "20", "30"}, menu(std::nullopt),
                   {"+god", "10", "20", "30"}},
        LaunchCase{"not_a_number", {"--menu", "10", "x", "800", "600"}, menu(std::nullopt),
                   {"10", "x", "800", "600"}},
        LaunchCase{"flags_twice",
                   {"--handed-over", "-console", "--menu", "--handed-over", "-console", "--menu", "+demo", "a"},
                   LaunchOptions{true, std::nullopt, true, true, ""},
                   {"--menu", "+demo", "a"}}),
    [](const testing::TestParamInfo<LaunchCase>& item) { return std::string(item.param.name); });

struct CommandTextCase {
    const char* name;
    Arguments arguments;
    const char* text;
};

void PrintTo(const CommandTextCase& c, std::ostream* out) { *out << c.name; }

class ClientCommandText : public testing::TestWithParam<CommandTextCase> {};

TEST_P(ClientCommandText, IsWhatTheConsoleRuns) {
    EXPECT_EQ(client_command_text(GetParam().arguments), GetParam().text);
}

// A plus, or a dash before a letter, starts a command, so "-1" remains a word. Spaces, "//" and
// ";" force quotes; a word containing a quote is left out, and a command name containing one takes
// no part in the text.
INSTANTIATE_TEST_SUITE_P(
    Table, ClientCommandText,
    testing::Values(CommandTextCase{"quoted_words", {"+set", "name", "two words"}, "set name \"two words\""},
                    CommandTextCase{"two_commands", {"+map", "square", "+god"}, "map square; god"},
                    CommandTextCase{"dash_letter_starts_a_command", {"-x", "y"}, "x y"},
                    CommandTextCase{"dash_digit_is_a_word", {"+echo", "-1"}, "echo -1"},
                    CommandTextCase{"words_before_any_command_go", {"10", "20", "+god"}, "god"},
                    CommandTextCase{"comment_is_quoted", {"+echo", "a//b"}, "echo \"a//b\""},
                    CommandTextCase{"semicolon_is_quoted", {"+echo", "a;quit"}, "echo \"a;quit\""},
                    CommandTextCase{"quote_is_dropped", {"+demo", "x\";quit;\"", "+god"}, "demo; god"},
                    CommandTextCase{"quoted_command_is_dropped", {"+god", "+echo\"a"}, "god"}),
    [](const testing::TestParamInfo<CommandTextCase>& item) { return std::string(item.param.name); });

// The name a handed-over demo carries can never become a second command.
TEST(ClientCommandText, AQuoteCannotInjectACommand) {
    // The text becomes "demo; echo ok". Merely wrapping the name in quotes would let its own quote
    // end the string and make quit a command.
    const Arguments arguments{"+demo", "name\" ; quit ; \"", "+echo", "ok"};
    EXPECT_EQ(tokenize_commands(client_command_text(arguments)),
              (std::vector<CommandWords>{{"demo"}, {"echo", "ok"}}));
}

}  // namespace
}  // namespace varlo
