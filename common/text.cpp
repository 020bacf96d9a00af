#include "common/text.hpp"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <unicode/bytestream.h>
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace varlo {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_control_char(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

DecodedChar decode_utf8_at(std::string_view text, std::size_t offset) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    auto i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    return {static_cast<char32_t>(c), static_cast<std::size_t>(i) - offset};
}

std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) end += decode_utf8_at(text, end).length;
    return std::string(text.substr(0, end));
}

std::string cut_on_char_boundary(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = 0;
    while (end < text.size()) {
        std::size_t next = end + decode_utf8_at(text, end).length;
        if (next > limit) break;
        end = next;
    }
    text.resize(end);
    return text;
}

void append_utf8(std::string& out, char32_t code_point) {
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, static_cast<uint32_t>(code_point), failed);
    if (failed) {
        append_utf8(out, 0xFFFD);
        return;
    }
    out.append(buffer, static_cast<std::size_t>(length));
}

bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int64_t>(text.size());
    for (int64_t i = 0; i < length;) {
        // Most of what servers and players send is plain ASCII.
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

void append_unicode_lower(std::string& out, std::string_view text) {
    // Plain ASCII lowers the same through the full mapping, without its
    // conversions: lists of thousands of names sort by this every frame.
    const std::size_t from = out.size();
    out.append(text);
    bool ascii = true;
    for (std::size_t i = from; i < out.size(); ++i) {
        const char c = out[i];
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
    }
    if (ascii) return;
    out.resize(from);
    const std::string valid = utf8_lossy(text);
    icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<std::int32_t>(valid.size())));
    wide.toLower(icu::Locale::getRoot());
    // Appends.
    wide.toUTF8String(out);
}

std::string unicode_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_unicode_lower(out, text);
    return out;
}

std::string utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        DecodedChar decoded = decode_utf8_at(text, i);
        if (decoded.code_point == 0xFFFD) {
            append_utf8(out, decoded.code_point);
        } else {
            out.append(text.substr(i, decoded.length));
        }
        i += decoded.length;
    }
    return out;
}

std::string_view first_word(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        DecodedChar decoded = decode_utf8_at(text, offset);
        if (is_white_space(decoded.code_point)) break;
        offset += decoded.length;
    }
    return text.substr(0, offset);
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        DecodedChar decoded = decode_utf8_at(text, start);
        if (!is_white_space(decoded.code_point)) break;
        start += decoded.length;
    }
    // Walk forward to find where the trailing run of white space begins;
    // UTF-8 cannot be decoded backwards safely when it may be malformed.
    std::size_t end = start;
    for (std::size_t i = start; i < text.size();) {
        DecodedChar decoded = decode_utf8_at(text, i);
        i += decoded.length;
        if (!is_white_space(decoded.code_point)) end = i;
    }
    return text.substr(start, end - start);
}

bool is_all_white_space(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar decoded = decode_utf8_at(text, at);
        if (!is_white_space(decoded.code_point)) return false;
        at += decoded.length;
    }
    return true;
}

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// The accepted decimal form: digits, at most one point with a digit on at
// least one side, then an optional exponent with at least one digit.
bool is_decimal_form(std::string_view s) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return i == s.size();
}

// Whether a decimal-form text that is not zero is at least 1 in magnitude,
// decided from its digits and exponent alone so no range can overflow.
bool at_least_one(std::string_view s) {
    std::size_t i = 0;
    int64_t order = 0;  // decimal exponent of the first non-zero digit
    bool seen_nonzero = false;
    int64_t leading_fraction_zeros = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (s[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++order;
        ++i;
    }
    if (seen_nonzero) {
        order -= 1;
    } else if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] == '0') ++leading_fraction_zeros, ++i;
        order = -(leading_fraction_zeros + 1);
    }
    while (i < s.size() && s[i] != 'e' && s[i] != 'E') ++i;
    int64_t exponent = 0;
    if (i < s.size()) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        for (; i < s.size(); ++i) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return order + exponent >= 0;
}

}  // namespace

std::optional<float> parse_f32(std::string_view text) { return parse_f32_exact(trim_white_space(text)); }

std::optional<float> parse_f32_exact(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    float magnitude = 0;
    if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity")) {
        magnitude = std::numeric_limits<float>::infinity();
    } else if (equals_ignoring_case(s, "nan")) {
        magnitude = std::numeric_limits<float>::quiet_NaN();
    } else if (is_decimal_form(s)) {
        auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
        if (error == std::errc::result_out_of_range) {
            // Too large gives infinity, too small the zero it rounds to.
            magnitude = at_least_one(s) ? std::numeric_limits<float>::infinity() : 0.0f;
        } else if (error != std::errc() || end != s.data() + s.size()) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

float number_of(std::string_view text) { return parse_f32(text).value_or(0.0f); }

std::string format_f32(float value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    // The shortest digits come from the scientific form; they are then laid
    // out without an exponent, padding with zeros where needed.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc()) return "0";
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // The value is 0.d1d2d3... * 10^(exponent + 1).
    int point = exponent + 1;
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace varlo
