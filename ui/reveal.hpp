#pragma once

// The scrambled reveal of a screen's text: counted in drawing order over
// the frame's text shapes, the first characters are shown as they are, the
// next ones as random characters of scramble_alphabet that change 30 times
// a second, and the rest not yet. The budgets come from the time since the
// screen opened. The toolkit's texts are scrambled as they are submitted
// (ui/reveal_scope.hpp); the shape functions here are the same rule over
// shapes held by the program.
// Entry points: update_reveal, scramble_text, count_text_chars,
// scramble_shape, scramble_shapes, cut_format_runs.

#include <imgui.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/instant.hpp"

namespace varlo::ui {

inline constexpr std::string_view scramble_alphabet = "abcdefghijklmnopqrstuvwxyz0123456789#$%&*+=?<>/|";

struct RevealState {
    Instant start;               // when the screen opened
    std::uint64_t revealed = 0;  // characters still to show as they are this frame
    std::uint64_t visible = 0;   // characters still to show at all this frame
    std::uint64_t seed = 0;      // elapsed seconds x 30
    std::uint64_t counter = 0;   // characters handled so far this frame
    float rate = 0.0f;           // characters per second, for update_reveal
    float duration = 0.0f;       // seconds the whole reveal takes; <= 0: no reveal
    float lead = 0.0f;           // seconds the random characters run ahead
};

// A float as an unsigned 64-bit count: negative and not-a-number give 0,
// 2^64 and more the largest value, anything else is truncated.
std::uint64_t saturate_count(float value);

// Seconds from the state's start to `now` as a float; 0 before the start.
float reveal_elapsed(const RevealState& state, Instant now);

// The alphabet's character for a seed and a position in the frame.
char scramble_character(std::uint64_t seed, std::uint64_t counter);

// Budgets for this frame from `rate` and `lead`.
void update_reveal(RevealState& state, Instant now);

// The text as shown under the state's budgets, which it spends.
std::string scramble_text(RevealState& state, std::string_view text);

// The same for a text whose character count (count_text_chars) the caller
// keeps: once the reveal has passed the whole text, the budgets are spent
// without reading it, so a long text costs nothing per frame.
std::string scramble_text(RevealState& state, std::string_view text, std::uint64_t characters);

// A byte range of a text drawn in one colour.
struct FormatRun {
    std::size_t begin = 0;
    std::size_t end = 0;
    ImU32 colour = 0;
    bool operator==(const FormatRun&) const = default;
};

// The runs of a text cut to `length` bytes: ends cut, empty runs dropped.
void cut_format_runs(std::vector<FormatRun>& runs, std::size_t length);

// A text as the program lays it out: position, text and its runs.
struct TextShape {
    ImVec2 position{};
    std::string text;
    std::vector<FormatRun> runs;
};
struct EmptyShape {};
struct OtherShape {};  // rectangles, lines, meshes: no characters
struct UiShape;
using ShapeList = std::vector<UiShape>;
struct UiShape {
    std::variant<EmptyShape, TextShape, OtherShape, ShapeList> value;
};

// Characters (Unicode scalar values) of a shape; a list counts its members.
// A byte that starts no valid UTF-8 sequence counts as one character.
std::uint64_t count_text_chars(const UiShape& shape);
std::uint64_t count_text_chars(std::string_view text);

// Scrambles the shape in place: an emptied text becomes the empty shape, a
// changed one keeps its position and gets its runs cut to the new text.
void scramble_shape(RevealState& state, UiShape& shape);

// The reveal over a run of shapes: nothing with no duration or once the
// reveal is over; else budgets from the run's character count and every
// shape scrambled in order.
void scramble_shapes(RevealState& state, std::span<UiShape> shapes, Instant now);

// The characters per second that settle `characters` within the reveal:
// max(characters, 1) / max(duration - lead, duration / 2).
float reveal_rate(const RevealState& state, std::uint64_t characters);

// Budgets for this frame from the rate scramble_shapes derived.
void set_reveal_budgets(RevealState& state, float rate, float elapsed);

}  // namespace varlo::ui
