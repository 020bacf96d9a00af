/*
 * Turns elapsed time into two character budgets and spends them over text in drawing order: a
 * character covered by revealed is shown as it is, one covered only by visible may become a random
 * one, and the rest is left out. Either update_reveal or set_reveal_budgets has to fill the
 * budgets each frame before any text is scrambled, because scramble_text uses them up and carries
 * the remainder to the next text through the shared RevealState. scramble_shapes does the whole
 * sequence for a list of shapes: count, derive the rate, fill, spend.
 */
#include "ui/reveal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varlo::ui {

namespace {

// The next scalar value's length in bytes; a byte that starts no valid
// sequence is one character on its own (the toolkit shows U+FFFD for it).
std::size_t character_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
    } else if (lead >= 0xe0) {
        length = lead <= 0xef ? 3 : 1;
    } else if (lead >= 0xc2) {
        length = 2;
    }
    // A sequence cut off by the end of the text counts byte by byte: C3 A9 is one character of 2
    // bytes, a final C3 alone is one of 1. The result is at least 1, so loops stepping by it end.
    if (at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 1;
    }
    return length;
}

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

std::uint64_t saturate_count(float value) {
    if (std::isnan(value) || value <= 0.0f) return 0;
    // The constant is 2^64. Converting a float outside the target's range is undefined in C++, so
    // such values, and not-a-number above, are caught before the cast.
    if (value >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

float reveal_elapsed(const RevealState& state, Instant now) {
    const std::chrono::nanoseconds since = time_since(now, state.start);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanoseconds = since - seconds;
    return static_cast<float>(seconds.count()) + static_cast<float>(nanoseconds.count()) / 1'000'000'000.0f;
}

char scramble_character(std::uint64_t seed, std::uint64_t counter) {
    // Setting the lowest bit keeps x from being 0, which the shifts and xors below would leave at
    // 0. The result depends on nothing but seed and counter, so a position holds its character
    // while the seed stands still.
    std::uint64_t x = ((counter * 0xa24baed4963ee407ull) ^ seed) | 1u;
    for (int round = 0; round < 2; ++round) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    return scramble_alphabet[x % scramble_alphabet.size()];
}

void update_reveal(RevealState& state, Instant now) {
    const float t = reveal_elapsed(state, now);
    // With a rate of 20, a lead of 0.5 and t = 1, 20 characters are revealed and 30 visible, so 10
    // random ones run ahead.
    state.revealed = saturate_count(state.rate * t);
    state.visible = saturate_count((state.lead + t) * state.rate);
    state.seed = saturate_count(t * 30.0f);
    state.counter = 0;
}

std::string scramble_text(RevealState& state, std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (state.visible == 0) break;
        const std::size_t length = character_length(text, at);
        const auto first = static_cast<unsigned char>(text[at]);
        // With revealed 2 and visible 3, "abcd" becomes "ab" and one random character, and "d" is
        // left out.
        if (state.revealed != 0) {
            shown.append(text.substr(at, length));
            --state.revealed;
        } else if (first > ' ' && first < 128) {
            // Spaces and control characters (line breaks) stay: a random
            // letter in place of a line break would join the lines.
            shown.push_back(scramble_character(state.seed, state.counter));
        } else {
            // Characters outside ASCII also pass unchanged once visible. A random character thus
            // replaces exactly one byte, and byte offsets into the text stay valid.
            shown.append(text.substr(at, length));
        }
        --state.visible;
        ++state.counter;
        at += length;
    }
    // Nothing left to spend: the rest need not be counted.
    if (state.revealed == 0 && state.visible == 0) return shown;
    // Characters are left here only when visible ran out before revealed, as a negative lead
    // allows; they are still charged, so later texts do not inherit their share.
    const std::uint64_t left = count_text_chars(text.substr(at));
    state.revealed = saturating_sub(state.revealed, left);
    state.visible = saturating_sub(state.visible, left);
    return shown;
}

std::string scramble_text(RevealState& state, std::string_view text, std::uint64_t characters) {
    // The count must equal count_text_chars of the text. With 100 revealed and a text of 40, 60
    // remain for the next one, and the counter moves on as if the characters had been read.
    if (state.revealed < characters) return scramble_text(state, text);
    state.revealed -= characters;
    state.visible = saturating_sub(state.visible, characters);
    state.counter += characters;
    return std::string(text);
}

void cut_format_runs(std::vector<FormatRun>& runs, std::size_t length) {
    // Cut to 5 bytes, the runs 0-3, 3-8 and 8-10 become 0-3, 3-5 and 8-5, and the last is dropped
    // as empty.
    for (FormatRun& run : runs) run.end = std::min(run.end, length);
    std::erase_if(runs, [](const FormatRun& run) { return run.begin >= run.end; });
}

// Steps by character_length just as scramble_text does, so a text's count matches the budget it
// spends.
std::uint64_t count_text_chars(std::string_view text) {
    std::uint64_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += character_length(text, at)) ++count;
    return count;
}

std::uint64_t count_text_chars(const UiShape& shape) {
    if (const auto* text = std::get_if<TextShape>(&shape.value)) return count_text_chars(text->text);
    if (const auto* list = std::get_if<ShapeList>(&shape.value)) {
        std::uint64_t count = 0;
        for (const UiShape& member : *list) count += count_text_chars(member);
        return count;
    }
    return 0;
}

void scramble_shape(RevealState& state, UiShape& shape) {
    if (auto* list = std::get_if<ShapeList>(&shape.value)) {
        // Members draw on the same budgets in list order, so a later one starts where the earlier
        // one stopped.
        for (UiShape& member : *list) scramble_shape(state, member);
        return;
    }
    auto* text = std::get_if<TextShape>(&shape.value);
    if (text == nullptr) return;
    std::string shown = scramble_text(state, text->text);
    if (shown.empty()) {
        shape.value = EmptyShape{};
    } else if (shown != text->text) {
        // Kept characters keep their bytes and random ones replace one-byte
        // characters, so the runs still fit the new text up to its end.
        cut_format_runs(text->runs, shown.size());
        text->text = std::move(shown);
    }
}

float reveal_rate(const RevealState& state, std::uint64_t characters) {
    // A duration of 2 and a lead of 0.5 settle in 1.5 seconds, so 300 characters give 200 per
    // second; a lead of 1.5 would leave 0.5, and half the duration, 1 second, is used instead.
    // Callers check that the duration is above 0, which keeps the divisor positive.
    const float settle = std::max(state.duration - state.lead, state.duration * 0.5f);
    return static_cast<float>(std::max<std::uint64_t>(characters, 1)) / settle;
}

void set_reveal_budgets(RevealState& state, float rate, float elapsed) {
    state.revealed = saturate_count(rate * elapsed);
    state.visible = saturate_count(rate * (state.lead + elapsed));
    state.seed = saturate_count(elapsed * 30.0f);
    state.counter = 0;
}

void scramble_shapes(RevealState& state, std::span<UiShape> shapes, Instant now) {
    // Written as a negation so that a duration that is not a number also means no reveal.
    if (!(state.duration > 0.0f)) return;
    std::uint64_t characters = 0;
    // Counted before any shape is changed, since scrambling shortens the texts.
    for (const UiShape& shape : shapes) characters += count_text_chars(shape);
    const float rate = reveal_rate(state, characters);
    const float t = reveal_elapsed(state, now);
    if (rate * t > static_cast<float>(characters)) return;
    set_reveal_budgets(state, rate, t);
    for (UiShape& shape : shapes) scramble_shape(state, shape);
}

}  // namespace varlo::ui
