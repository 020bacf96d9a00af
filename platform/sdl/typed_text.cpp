/*
 * Both functions pass the bytes through ICU's UTF-16 string and back, so what comes out is
 * well-formed UTF-8 whatever came in.
 */
#include "platform/sdl/typed_text.hpp"

#include <unicode/unistr.h>

namespace varlo {

namespace {

// ICU's UTF-8 reader already replaces every ill-formed sequence with U+FFFD.
icu::UnicodeString decoded(std::string_view bytes) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

bool is_control(UChar32 c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string valid_utf8(std::string_view bytes) {
    std::string out;
    decoded(bytes).toUTF8String(out);
    return out;
}

std::string printable_typed_text(std::string_view bytes) {
    const icu::UnicodeString text = decoded(bytes);
    icu::UnicodeString kept;
    // Steps by code point, not by UTF-16 unit: a character stored as a surrogate pair advances i
    // by 2 and is kept whole.
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (!is_control(c)) kept.append(c);
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

}  // namespace varlo
