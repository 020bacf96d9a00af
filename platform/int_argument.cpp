/*
 * Reads the cursor's next argument as a decimal 32-bit integer, with an optional sign and no other
 * characters allowed.
 */
#include "platform/int_argument.hpp"

#include <string_view>

namespace varlo {

namespace {

std::optional<std::int32_t> parse_int32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Magnitudes up to 2^31 fit in 64 bits; longer digit runs are out of
    // range however they end.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // Checking after each digit keeps the magnitude within 2^31 before the next
        // multiplication, so it cannot overflow.
        if (magnitude > limit) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Only the positive side fails here: "-2147483648" passes, "2147483648" does not.
    if (value >= limit) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::int32_t> next_int_argument(ArgumentCursor& cursor, bool& error) {
    // Running out of arguments leaves error untouched, unlike bad text.
    if (cursor.next >= cursor.arguments.size()) return std::nullopt;
    std::optional<std::int32_t> value = parse_int32(cursor.arguments[cursor.next]);
    // Bad text is consumed too, and error is never cleared, so one flag can serve several calls.
    ++cursor.next;
    if (!value) error = true;
    return value;
}

}  // namespace varlo
