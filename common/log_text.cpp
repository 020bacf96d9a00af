#include "common/log_text.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

namespace varlo {

namespace {

enum class LeadingSpace { escaped, kept };

std::string escaped_text(std::string_view text, std::size_t max_chars, LeadingSpace leading) {
    std::string out;
    std::size_t kept = 0;
    std::size_t i = 0;
    bool at_start = leading == LeadingSpace::escaped;
    for (; i < text.size() && kept < max_chars; ++kept) {
        DecodedChar decoded = decode_utf8_at(text, i);
        i += decoded.length;
        bool leading_space = at_start && is_white_space(decoded.code_point);
        at_start = leading_space;
        if (leading_space && decoded.code_point > 0xff) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned>(decoded.code_point));
        } else if (leading_space || is_control_char(decoded.code_point)) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned>(decoded.code_point));
        } else if (decoded.code_point == U'\\') {
            out += "\\\\";
        } else {
            append_utf8(out, decoded.code_point);
        }
    }
    if (i < text.size()) out += "...";
    return out;
}

}  // namespace

std::string log_safe_text(std::string_view text, std::size_t max_chars) {
    return escaped_text(text, max_chars, LeadingSpace::escaped);
}

std::string terminal_safe_line(std::string_view text) {
    return escaped_text(text, text.size(), LeadingSpace::kept);
}

}  // namespace varlo
