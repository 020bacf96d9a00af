/*
 * Checks the two directions between key names and KeyCode values: parse_key_name takes many
 * spellings of a name, key_name gives the one canonical form. Tables of cases fix single spellings
 * and refusals. Two round trips then go over the canonical names and over the 16-bit keyboard
 * codes, so that a name and its code cannot drift apart.
 */
#include "varlo/binds/key_names.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace varlo {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of KeyCode and not in the unnamed one below. The casts make kind and button print as numbers,
// and key shows in decimal: f1 appears as 112.
void PrintTo(const KeyCode& code, std::ostream* out) {
    *out << "{kind " << static_cast<int>(code.kind) << ", button " << static_cast<int>(code.button) << ", key "
         << code.key << "}";
}

namespace {

// An expected value of nullopt means that the text must be refused.
struct ParseCase {
    std::string text;
    std::optional<KeyCode> expected;
};

// Shows a failing case by its text in quotes, which makes leading and trailing blanks visible.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ParseKeyName : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseKeyName, GivesTheInput) { EXPECT_EQ(parse_key_name(GetParam().text), GetParam().expected); }

constexpr KeyCode f1 = KeyCode::keyboard(0x70);

// The part after f is read as a decimal number with an optional single plus and leading zeros, so
// f010 is f10, code 0x70 + 9 = 0x79, and not octal 8. Only 1 to 12 pass. 65536 and 65537 would
// become 0 and 1 if cut to 16 bits, so f65537 must not turn into f1.
INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, ParseKeyName,
    testing::Values(ParseCase{"F1", f1}, ParseCase{"f1", f1}, ParseCase{"f01", f1}, ParseCase{"f00001", f1},
                    ParseCase{"f+1", f1}, ParseCase{"F+01", f1}, ParseCase{"f12", KeyCode::keyboard(0x7B)},
                    ParseCase{"f010", KeyCode::keyboard(0x79)}, ParseCase{"f0", std::nullopt},
                    ParseCase{"f13", std::nullopt}, ParseCase{"f-1", std::nullopt}, ParseCase{"f+", std::nullopt},
                    ParseCase{"f++1", std::nullopt}, ParseCase{"f 1", std::nullopt}, ParseCase{"f1 ", std::nullopt},
                    ParseCase{"f65535", std::nullopt}, ParseCase{"f65536", std::nullopt},
                    ParseCase{"f65537", std::nullopt}, ParseCase{"f0x1", std::nullopt},
                    // A failed number falls through to the later steps: "f" alone is the letter.
                    ParseCase{"f", KeyCode::keyboard(0x46)}, ParseCase{"F", KeyCode::keyboard(0x46)}));

// Names match whole and without regard to case, and blanks are not trimmed. The mouse number is
// one more than the button, so mouse1 is button 0 and mouse5 button 4. The keypad digits have
// codes apart from the top row: KP_0 is 0x60, 0 is 0x30. The two-byte UTF-8 letters are refused,
// since they are not single ASCII characters.
INSTANTIATE_TEST_SUITE_P(
    OtherNames, ParseKeyName,
    testing::Values(ParseCase{"SPACE", KeyCode::keyboard(0x20)}, ParseCase{"sPaCe", KeyCode::keyboard(0x20)},
                    ParseCase{" space", std::nullopt}, ParseCase{"space ", std::nullopt},
                    ParseCase{"kp_del", KeyCode::keyboard(0x6E)}, ParseCase{"KP_0", KeyCode::keyboard(0x60)},
                    ParseCase{"kp_9", KeyCode::keyboard(0x69)}, ParseCase{"mouse0", std::nullopt},
                    ParseCase{"mouse6", std::nullopt}, ParseCase{"mouse9", std::nullopt},
                    ParseCase{"mouse1", KeyCode::mouse_button(0)}, ParseCase{"MOUSE5", KeyCode::mouse_button(4)},
                    ParseCase{"mwheelup", KeyCode::wheel_up()}, ParseCase{"MWheelDown", KeyCode::wheel_down()},
                    ParseCase{"\xc3\xa9", std::nullopt}, ParseCase{"\xc3\x89", std::nullopt},
                    ParseCase{";", KeyCode::keyboard(0xBA)}, ParseCase{"\\", KeyCode::keyboard(0xDC)},
                    ParseCase{"'", KeyCode::keyboard(0xDE)}, ParseCase{"q", KeyCode::keyboard(0x51)},
                    ParseCase{"W", KeyCode::keyboard(0x57)}, ParseCase{"7", KeyCode::keyboard(0x37)},
                    ParseCase{"0", KeyCode::keyboard(0x30)}, ParseCase{"", std::nullopt},
                    ParseCase{"escape", std::nullopt}, ParseCase{"`", std::nullopt}, ParseCase{"numlock", std::nullopt},
                    ParseCase{"kp_enter", std::nullopt}, ParseCase{"uparrow", KeyCode::keyboard(0x26)}));

TEST(KeyName, NamesExactlyTheBindableInputs) {
    EXPECT_EQ(key_name(KeyCode::keyboard(0x1B)), std::nullopt);  // Escape
    EXPECT_EQ(key_name(KeyCode::keyboard(0x6C)), std::nullopt);  // keypad separator
    EXPECT_EQ(key_name(KeyCode::keyboard(0xC0)), std::nullopt);  // console key
    EXPECT_EQ(key_name(KeyCode::keyboard(0x7C)), std::nullopt);  // F13
    EXPECT_EQ(key_name(KeyCode::keyboard(0x41)), "a");
    EXPECT_EQ(key_name(KeyCode::keyboard(0x5A)), "z");
    EXPECT_EQ(key_name(KeyCode::keyboard(0x30)), "0");
    EXPECT_EQ(key_name(KeyCode::keyboard(0x70)), "f1");
    EXPECT_EQ(key_name(KeyCode::keyboard(0x79)), "f10");
    EXPECT_EQ(key_name(KeyCode::keyboard(0x7B)), "f12");
    EXPECT_EQ(key_name(KeyCode::keyboard(0x08)), "backspace");
    EXPECT_EQ(key_name(KeyCode::keyboard(0x6E)), "kp_del");
    EXPECT_EQ(key_name(KeyCode::mouse_button(0)), "mouse1");
    EXPECT_EQ(key_name(KeyCode::mouse_button(3)), "mouse4");
    EXPECT_EQ(key_name(KeyCode::mouse_button(4)), "mouse5");
    // Button 5 would be mouse6, a name the parser refuses as well.
    EXPECT_EQ(key_name(KeyCode::mouse_button(5)), std::nullopt);
    EXPECT_EQ(key_name(KeyCode::wheel_up()), "mwheelup");
    EXPECT_EQ(key_name(KeyCode::wheel_down()), "mwheeldown");
    // As a keyboard code 0x41 is a, so the missing name shows that the kind is looked at and not
    // just the key.
    EXPECT_EQ(key_name(KeyCode{static_cast<KeyKind>(4), 0, 0x41}), std::nullopt);
}

// Every name the binds accept, in its canonical form.
std::vector<std::string> canonical_names() {
    // The families are spelled out by hand, and the key_names table adds the rest. A new family of
    // names must be added here too, or the round trip below will not cover it.
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (int n = 1; n <= 12; ++n) names.push_back(fmt::format("f{}", n));
    for (int n = 1; n <= 5; ++n) names.push_back(fmt::format("mouse{}", n));
    names.emplace_back("mwheelup");
    names.emplace_back("mwheeldown");
    for (const NamedKey& named : key_names) names.emplace_back(named.name);
    return names;
}

// Changes only a to z, whatever the locale, so digits, signs and underscores stay: kp_del becomes
// KP_DEL.
std::string ascii_upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

TEST(KeyName, EveryAcceptedNameParsedThenNamedIsItsCanonicalForm) {
    for (const std::string& name : canonical_names()) {
        for (const std::string& written : {name, ascii_upper(name)}) {
            const std::optional<KeyCode> code = parse_key_name(written);
            ASSERT_TRUE(code) << written;
            // The result is compared with the canonical name and not with the spelling parsed, so
            // F1 has to come back as f1.
            EXPECT_EQ(key_name(*code), name) << written;
        }
    }
    EXPECT_EQ(key_name(*parse_key_name("F0012")), "f12");
}

TEST(KeyName, EveryNamedKeyboardCodeParsesBackToItself) {
    int named = 0;
    // The counter is wider than the code: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (std::uint32_t key = 0; key <= 0xFFFF; ++key) {
        const KeyCode code = KeyCode::keyboard(static_cast<std::uint16_t>(key));
        const std::optional<std::string> name = key_name(code);
        if (!name) continue;
        ++named;
        // If two codes shared a name, one of them would parse back to the other and fail here.
        EXPECT_EQ(parse_key_name(*name), code) << *name;
    }
    // The fixed total of 92 (letters, digits, function keys and 44 other names) keeps the loop
    // from passing when codes lose their names and are skipped.
    EXPECT_EQ(named, 26 + 10 + 12 + 44);
}

}  // namespace
}  // namespace varlo
