#include "common/text.hpp"

#include <cmath>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

namespace varlo {
namespace {

struct NumberCase {
    const char* text;
    float expected;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << "'" << c.text << "'"; }

class NumberReading : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberReading, ReadsTheTextAsItsNearestFloat) {
    const NumberCase& c = GetParam();
    float got = number_of(c.text);
    EXPECT_EQ(got, c.expected) << "text: '" << c.text << "'";
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << "text: '" << c.text << "'";
}

constexpr float inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, NumberReading,
    testing::Values(NumberCase{"2", 2}, NumberCase{" 2 ", 2}, NumberCase{"\t2\r\n", 2}, NumberCase{"\u30007\u3000", 7},
                    NumberCase{"1e3", 1000}, NumberCase{"1E3", 1000}, NumberCase{"1e+3", 1000},
                    NumberCase{"25e-1", 2.5f}, NumberCase{".5", 0.5f}, NumberCase{"5.", 5}, NumberCase{"-0", -0.0f},
                    NumberCase{"+4", 4}, NumberCase{"0.1", 0.1f}, NumberCase{"0x10", 0}, NumberCase{"1,5", 0},
                    NumberCase{"10ms", 0}, NumberCase{"abc", 0}, NumberCase{"", 0}, NumberCase{"   ", 0},
                    NumberCase{".", 0}, NumberCase{"-", 0}, NumberCase{"1e", 0}, NumberCase{"1e+", 0},
                    NumberCase{"1.2.3", 0}, NumberCase{"++1", 0}, NumberCase{"1 2", 0}, NumberCase{"inf", inf},
                    NumberCase{"-INF", -inf}, NumberCase{"Infinity", inf}, NumberCase{"infin", 0},
                    NumberCase{"nan(1)", 0}, NumberCase{"1e50", inf}, NumberCase{"-1e50", -inf},
                    NumberCase{"1e99999999999", inf}, NumberCase{"1e-50", 0}, NumberCase{"-1e-50", -0.0f},
                    NumberCase{"0.000000000000000000000000000000000000000000000000001e50", 0.1f},
                    NumberCase{"340282346638528859811704183484516925440", 3.40282346638528859811704183484516925440e38f},
                    NumberCase{"1e-45", 1e-45f}));

TEST(NumberReading, ExactFormAllowsNoBlanks) {
    EXPECT_EQ(parse_f32_exact("34.5"), 34.5f);
    EXPECT_FALSE(parse_f32_exact(" 34.5").has_value());
    EXPECT_FALSE(parse_f32_exact("34.5\n").has_value());
    EXPECT_EQ(parse_f32(" 34.5\n"), 34.5f);
}

TEST(NumberReading, NanInAnyCaseIsNan) {
    EXPECT_TRUE(std::isnan(number_of("nan")));
    EXPECT_TRUE(std::isnan(number_of(" NaN ")));
    EXPECT_TRUE(std::isnan(number_of("-nan")));
    EXPECT_FALSE(parse_f32("nanx").has_value());
}

struct FloatTextCase {
    float value;
    const char* text;
};

void PrintTo(const FloatTextCase& c, std::ostream* out) { *out << c.text; }

class FloatText : public testing::TestWithParam<FloatTextCase> {};

TEST_P(FloatText, IsShortestWithoutExponent) {
    EXPECT_EQ(format_f32(GetParam().value), GetParam().text);
    EXPECT_EQ(number_of(format_f32(GetParam().value)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, FloatText,
                         testing::Values(FloatTextCase{800, "800"}, FloatTextCase{5.5f, "5.5"},
                                         FloatTextCase{0.34f, "0.34"}, FloatTextCase{15.625f, "15.625"},
                                         FloatTextCase{1e-7f, "0.0000001"}, FloatTextCase{-0.0f, "-0"},
                                         FloatTextCase{1, "1"}, FloatTextCase{0.25f, "0.25"},
                                         FloatTextCase{1e20f, "100000000000000000000"}, FloatTextCase{-320, "-320"},
                                         FloatTextCase{1.5e-10f, "0.00000000015"}, FloatTextCase{123456.5f, "123456.5"},
                                         FloatTextCase{0, "0"}));

TEST(AsciiLower, LowersOnlyAsciiCapitals) {
    EXPECT_EQ(ascii_lower("SND_CHAT_VOL"), "snd_chat_vol");
    EXPECT_EQ(ascii_lower("\xC3\x84X"), "\xC3\x84x");  // Ä stays
    EXPECT_EQ(ascii_lower("a[Z]@"), "a[z]@");
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceOnBothEnds) {
    EXPECT_EQ(trim_white_space("  a b \n"), "a b");
    EXPECT_EQ(trim_white_space("\u00a0\u2003x\u3000"), "x");
    EXPECT_EQ(trim_white_space("\u200bx\u200b"), "\u200bx\u200b");  // zero width space is not White_Space
    EXPECT_EQ(trim_white_space(" \t "), "");
    EXPECT_EQ(trim_white_space("x\xff "), "x\xff");
}

TEST(Utf8Lossy, ReplacesEachMalformedSequence) {
    EXPECT_EQ(utf8_lossy("ok \xC3\xA9"), "ok \xC3\xA9");
    EXPECT_EQ(utf8_lossy("a\xffz"), "a\uFFFDz");
    EXPECT_EQ(utf8_lossy("\xE2\x82"), "\uFFFD");                  // truncated sequence: one replacement
    EXPECT_EQ(utf8_lossy("\xC0\x80"), "\uFFFD\uFFFD");            // overlong
    EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate
}

TEST(Utf8Decode, GivesCodePointAndLength) {
    DecodedChar c = decode_utf8_at("a\u3000", 1);
    EXPECT_EQ(c.code_point, U'\u3000');
    EXPECT_EQ(c.length, 3u);
    c = decode_utf8_at("\xff", 0);
    EXPECT_EQ(c.code_point, U'\uFFFD');
    EXPECT_EQ(c.length, 1u);
}

TEST(FirstCharacters, CountsCodePointsNotBytes) {
    const std::string e_acute = "\xC3\xA9";  // two bytes
    EXPECT_EQ(first_characters("abc", 2), "ab");
    EXPECT_EQ(first_characters("abc", 5), "abc");
    EXPECT_EQ(first_characters(e_acute + e_acute + "x", 2), e_acute + e_acute);
    EXPECT_EQ(first_characters("abc", 0), "");
}

TEST(CutOnCharBoundary, KeepsWholeCharactersWithinTheLimit) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // four bytes
    EXPECT_EQ(cut_on_char_boundary("abc", 3), "abc");
    EXPECT_EQ(cut_on_char_boundary("abc", 2), "ab");
    EXPECT_EQ(cut_on_char_boundary("a" + emoji, 4), "a");
    EXPECT_EQ(cut_on_char_boundary("a" + emoji, 5), "a" + emoji);
    EXPECT_EQ(cut_on_char_boundary(emoji + emoji + emoji, 11), emoji + emoji);
    EXPECT_EQ(cut_on_char_boundary(emoji, 0), "");
    // A malformed byte counts as one character of its own.
    EXPECT_EQ(cut_on_char_boundary("\xff\xffz", 2), "\xff\xff");
}

TEST(Utf8Validity, RefusesEveryMalformedForm) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("plain \xC3\xA4 \xE3\x80\x80 \xF0\x9F\x98\x80 \xEF\xBF\xBD"));
    for (const char* bad : {"\xff", "a\x80", "\xC0\xAF", "\xED\xA0\x80", "\xE3\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
    }
}

}  // namespace
}  // namespace varlo

namespace varlo {
namespace {

TEST(FirstWord, EndsAtAnyUnicodeWhiteSpace) {
    EXPECT_EQ(first_word("map square"), "map");
    EXPECT_EQ(first_word("scores\n0\t1"), "scores");
    EXPECT_EQ(first_word("spectators\tbob"), "spectators");
    EXPECT_EQ(first_word("serverdemo"), "serverdemo");
    EXPECT_EQ(first_word("map\xE2\x80\x83x"), "map");  // em space
    EXPECT_EQ(first_word(" map"), "");
    EXPECT_EQ(first_word(""), "");
}

}  // namespace
}  // namespace varlo

namespace varlo {
namespace {

TEST(UnicodeLower, FullCaseMappingWithoutALocale) {
    EXPECT_EQ(unicode_lower("BoB"), "bob");
    EXPECT_EQ(unicode_lower("ÄRGER"), "ärger");
    EXPECT_EQ(unicode_lower("ΣΑΣ"), "σας");        // the final sigma
    EXPECT_EQ(unicode_lower("İ"), "i\u0307");       // dotted capital I, not the Turkish rule
    EXPECT_EQ(unicode_lower("a\xff" "B"), "a\ufffd" "b");
    EXPECT_EQ(unicode_lower(""), "");
}

// Many names lowered into one buffer: each goes after what is there, plain
// ASCII and the full mapping alike.
TEST(UnicodeLower, AppendsAfterWhatTheBufferHolds) {
    std::string buffer = "kept|";
    append_unicode_lower(buffer, "DUEL Server");
    append_unicode_lower(buffer, "|\xC3\x89TAPE|");
    append_unicode_lower(buffer, "a\xff" "B");
    EXPECT_EQ(buffer, "kept|duel server|\xC3\xA9tape|a\ufffd" "b");
}

}  // namespace
}  // namespace varlo
