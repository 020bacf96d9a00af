#include "common/tokenizer.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace varlo {
namespace {

using Commands = std::vector<CommandWords>;

struct TokenCase {
    const char* name;
    const char* text;
    Commands expected;
};

void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.name; }

class Tokenize : public testing::TestWithParam<TokenCase> {};

TEST_P(Tokenize, GivesTheCommands) { EXPECT_EQ(tokenize_commands(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, Tokenize,
    testing::Values(
        TokenCase{"simple", "map square", {{"map", "square"}}},
        TokenCase{"quoted_semicolon", "bind x \"say hi; kill\"", {{"bind", "x", "say hi; kill"}}},
        TokenCase{"two_commands", "a 1 ; b 2", {{"a", "1"}, {"b", "2"}}},
        TokenCase{"two_commands_tight", "a 1;b 2", {{"a", "1"}, {"b", "2"}}},
        TokenCase{"comment_after_blank", "a 1 // note", {{"a", "1"}}},
        TokenCase{"comment_inside_word", "connect http://host", {{"connect", "http:"}}},
        TokenCase{"comment_inside_quotes", "connect \"http://host\"", {{"connect", "http://host"}}},
        TokenCase{"empty_quoted_last_word", "say \"\"", {{"say", ""}}},
        TokenCase{"quotes_join_word", "ab\"c d\"ef", {{"abc def"}}},
        TokenCase{"line_feed_in_quotes", "say \"hi\nthere you", {{"say", "hi"}, {"there", "you"}}},
        TokenCase{"unterminated_quote_at_end", "say \"hi there", {{"say", "hi there"}}},
        TokenCase{"lone_slash", "/", {{"/"}}},
        TokenCase{"slash_in_word", "a/b /c", {{"a/b", "/c"}}},
        TokenCase{"only_semicolons", ";;;", {}},
        TokenCase{"only_white_space", " \t\r\n \u3000", {}},
        TokenCase{"only_comment", "// nothing here", {}},
        TokenCase{"comment_ends_at_line_feed", "a // x\nb", {{"a"}, {"b"}}},
        TokenCase{"crlf_lines", "a 1\r\nb 2\r\n", {{"a", "1"}, {"b", "2"}}},
        TokenCase{"cr_inside_quotes", "a \"x\r\"", {{"a", "x\r"}}},
        TokenCase{"ideographic_space_separates", "a\u3000b", {{"a", "b"}}},
        TokenCase{"zero_width_space_does_not", "a\u200bb", {{"a\u200bb"}}},
        TokenCase{"no_break_space_separates", "a\u00a0b", {{"a", "b"}}},
        TokenCase{"empty_text", "", {}},
        TokenCase{"empty_quotes_alone", "\"\"", {{""}}},
        TokenCase{"case_kept", "Say HELLO", {{"Say", "HELLO"}}},
        TokenCase{"malformed_bytes_kept", "a\xff b", {{"a\xff", "b"}}}),
    [](const testing::TestParamInfo<TokenCase>& item) { return std::string(item.param.name); });

TEST(Tokenize, QuotedEmptyWordCountsAsAWord) {
    EXPECT_EQ(tokenize_commands("say hi \"\"")[0].size(), tokenize_commands("say hi")[0].size() + 1);
}

struct QuoteCase {
    const char* word;
    const char* written;
};

// A quoted word reads back as the same single word.
TEST(QuotedWord, QuotesOnlyWhatWouldSplitTheWord) {
    const QuoteCase cases[] = {
        {"plain", "plain"},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"a\u3000b", "\"a\u3000b\""},
        {"a;b", "\"a;b\""},
        {"http://host", "\"http://host\""},
        {"a/b", "a/b"},
        {"say\"hi\"", "say\"hi\""},
        {"", ""},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(quoted_word(c.word), c.written) << c.word;
        if (*c.word != '\0' && !std::string_view(c.word).contains('"')) {
            EXPECT_EQ(tokenize_commands("x " + quoted_word(c.word)), (Commands{{"x", c.word}})) << c.word;
        }
    }
}

}  // namespace
}  // namespace varlo
