#pragma once

// Text helpers every module shares: ASCII lowering for names, Unicode white
// space, lenient UTF-8 decoding and checking, cutting at character boundaries,
// and the console's float reading and shortest float writing. Pure functions:
// no globals, no locale.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varlo {

// Names of cvars, commands and aliases compare after lowering A-Z only; every
// other byte, non-ASCII capitals included, stays as it is.
std::string ascii_lower(std::string_view text);

// Unicode White_Space property (line feed included).
bool is_white_space(char32_t c);

// A C0 or C1 control character, or DEL: what a text from outside must not
// bring into a console line, a log or a name.
bool is_control_char(char32_t c);

// Removes leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);

// Empty or only White_Space; reads only up to the first other character.
bool is_all_white_space(std::string_view text);

// The text up to its first White_Space character: the word a server text or
// command line begins with.
std::string_view first_word(std::string_view text);

// One code point read from UTF-8 text; malformed bytes read as U+FFFD, one
// maximal ill-formed subsequence at a time, so decoding never fails.
struct DecodedChar {
    char32_t code_point;
    std::size_t length;  // bytes consumed, at least 1
};
DecodedChar decode_utf8_at(std::string_view text, std::size_t offset);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The whole text with every malformed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// Full Unicode lower case of the text, independent of any locale ("STRASSE"
// and "Straße" differ, "ΣΑΣ" becomes "σας"); malformed sequences become
// U+FFFD first.
std::string unicode_lower(std::string_view text);
// The same, added to the end of `out`: many texts lowered into one buffer.
void append_unicode_lower(std::string& out, std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

// The first `count` characters (code points; malformed bytes count one
// maximal ill-formed sequence each) of the text, or all of it.
std::string first_characters(std::string_view text, std::size_t count);

// The longest prefix of at most `limit` bytes that ends between characters.
std::string cut_on_char_boundary(std::string text, std::size_t limit);

// A value read as a decimal 32-bit float: optional sign, digits with at most
// one point (a digit on at least one side), optional exponent, or inf,
// infinity, nan in any case; blanks around are ignored. Anything else is none.
std::optional<float> parse_f32(std::string_view text);

// The same syntax with no blanks allowed around the number.
std::optional<float> parse_f32_exact(std::string_view text);

// parse_f32, with 0 for text that is not a number.
float number_of(std::string_view text);

// The shortest decimal text that reads back as the same float, never with an
// exponent and without a fraction when whole: 800, 0.34, 0.0000001, -0.
std::string format_f32(float value);

}  // namespace varlo
