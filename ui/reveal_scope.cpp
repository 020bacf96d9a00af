/*
 * Catches text on its way into the toolkit's draw lists and replaces it with what the reveal shows
 * so far. The wrappers ask the innermost open RevealScope, kept in active_scope, what to draw,
 * report that to the listener and pass it to the original function. A scope sets its budgets from
 * the count its ScreenReveal kept from the scope before, counts its own texts while open, and
 * stores the new total when it closes. draw_text_runs scrambles its text itself and keeps the
 * wrappers out while it draws.
 */
#include "ui/reveal_scope.hpp"

#include <cfloat>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The originals of the two ImDrawList::AddText overloads and our wrappers,
// under the names the linker's --wrap gives them (ui/CMakeLists.txt lists
// the mangled names). A member function is called with `this` first.
void real_add_text(ImDrawList* self, const ImFont* font, float font_size, const ImVec2& position, ImU32 colour,
                   const char* begin, const char* end, float wrap_width, const ImVec4* fine_clip)
    asm("__real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4");
void wrapped_add_text(ImDrawList* self, const ImFont* font, float font_size, const ImVec2& position, ImU32 colour,
                      const char* begin, const char* end, float wrap_width, const ImVec4* fine_clip)
    asm("__wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4");
void real_add_text_at(ImDrawList* self, const ImVec2& position, ImU32 colour, const char* begin, const char* end)
    asm("__real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_");
void wrapped_add_text_at(ImDrawList* self, const ImVec2& position, ImU32 colour, const char* begin, const char* end)
    asm("__wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_");

namespace varlo::ui {

namespace {

// Plain globals without a lock, so scopes, listener and drawing belong on one thread.
RevealScope* active_scope = nullptr;
// Set while draw_text_runs draws the runs of a text it already scrambled.
bool drawing_runs = false;
SubmittedTextListener text_listener;

}  // namespace

// outer_ takes the previous scope before the body replaces it. The early returns leave scrambling_
// false, and such a scope still counts its texts.
RevealScope::RevealScope(ScreenReveal& reveal, Instant now) : reveal_(reveal), outer_(active_scope) {
    active_scope = this;
    RevealState& state = reveal.state;
    if (!(state.duration > 0.0f)) return;
    // Until a frame has counted the screen's text the reveal has only begun.
    const std::uint64_t characters = reveal.previous_characters.value_or(0);
    // With no count yet the rate is that of a single character: a duration of 2 and a lead of 0.5
    // give about 0.67 per second, so at t = 0 both budgets are 0 and the first frame draws no text
    // but still counts it.
    const float rate = reveal_rate(state, characters);
    const float t = reveal_elapsed(state, now);
    // The rate is the count divided by the settling time, so this asks whether that time has
    // passed. Without the check for a count, 0 characters would end the reveal at any t above 0
    // and show the whole screen at once.
    if (characters > 0 && rate * t > static_cast<float>(characters)) return;
    set_reveal_budgets(state, rate, t);
    scrambling_ = true;
}

// Scopes must close in the reverse order of opening, or active_scope would point to one that is
// gone. Texts of a nested scope go into its own total, not the outer one's.
RevealScope::~RevealScope() {
    reveal_.previous_characters = characters_;
    active_scope = outer_;
}

void RevealScope::count(std::string_view text) { characters_ += count_text_chars(text); }

std::string RevealScope::scrambled(std::string_view text) {
    // The full text is counted, hidden part included, so the next frame's rate rests on the
    // screen's real length.
    count(text);
    if (!scrambling_) return std::string(text);
    return scramble_text(reveal_.state, text);
}

RevealScope* active_reveal_scope() { return active_scope; }

SubmittedTextListener set_submitted_text_listener(SubmittedTextListener listener) {
    // Handing back the old listener lets a caller put it back afterwards.
    return std::exchange(text_listener, std::move(listener));
}

void draw_text_runs(ImDrawList& draw_list, ImVec2 position, std::string_view text, std::span<const FormatRun> runs) {
    std::vector<FormatRun> shown_runs(runs.begin(), runs.end());
    std::string shown(text);
    if (active_scope != nullptr) {
        UiShape shape{TextShape{position, std::string(text), std::move(shown_runs)}};
        active_scope->count(text);
        if (active_scope->scrambling()) scramble_shape(active_scope->state(), shape);
        const auto* kept = std::get_if<TextShape>(&shape.value);
        if (kept == nullptr) {
            if (text_listener) text_listener("");
            return;
        }
        // Text and runs are taken over together, since the runs were cut to fit the changed text.
        shown = kept->text;
        shown_runs = kept->runs;
    }
    if (text_listener) text_listener(shown);
    const ImFont* const font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    // The flag sends the AddText calls below straight to the original; otherwise each run would be
    // counted and scrambled a second time and reported as a text of its own.
    drawing_runs = true;
    for (const FormatRun& run : shown_runs) {
        // A run reaching past the text is skipped whole, not cut: in a text of 5 bytes, 3-8 draws
        // nothing.
        if (run.begin >= run.end || run.end > shown.size()) continue;
        // Measured on the shown text up to the run, so random characters of other widths push
        // later runs along and gaps between runs keep their space.
        const float x = font->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.data(), shown.data() + run.begin).x;
        draw_list.AddText(font, size, {position.x + x, position.y}, run.colour, shown.data() + run.begin,
                          shown.data() + run.end);
    }
    drawing_runs = false;
}

}  // namespace varlo::ui

void wrapped_add_text(ImDrawList* self, const ImFont* font, float font_size, const ImVec2& position, ImU32 colour,
                      const char* begin, const char* end, float wrap_width, const ImVec4* fine_clip) {
    using varlo::ui::active_scope;
    using varlo::ui::text_listener;
    if ((active_scope == nullptr && !text_listener) || varlo::ui::drawing_runs || begin == nullptr) {
        real_add_text(self, font, font_size, position, colour, begin, end, wrap_width, fine_clip);
        return;
    }
    // A null end means the text runs to its terminating zero, and the view needs a length.
    if (end == nullptr) end = begin + std::strlen(begin);
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    if (active_scope == nullptr || !active_scope->scrambling()) {
        // Counted (for the next frame's rate) and passed on as it is.
        if (active_scope != nullptr) active_scope->count(text);
        if (text_listener) text_listener(text);
        real_add_text(self, font, font_size, position, colour, begin, end, wrap_width, fine_clip);
        return;
    }
    // The toolkit turns the text into vertices during the call, so this local string need not live
    // longer.
    const std::string shown = active_scope->scrambled(text);
    if (text_listener) text_listener(shown);
    if (shown.empty()) return;  // not shown yet
    real_add_text(self, font, font_size, position, colour, shown.data(), shown.data() + shown.size(), wrap_width,
                  fine_clip);
}

void wrapped_add_text_at(ImDrawList* self, const ImVec2& position, ImU32 colour, const char* begin, const char* end) {
    // With a scope or listener present the call goes on to the other wrapper, which does the
    // counting, so a text is counted once whichever overload it came through.
    if ((varlo::ui::active_scope == nullptr && !varlo::ui::text_listener) || varlo::ui::drawing_runs) {
        real_add_text_at(self, position, colour, begin, end);
        return;
    }
    // The toolkit takes a null font and size 0 as the draw list's current ones.
    wrapped_add_text(self, nullptr, 0.0f, position, colour, begin, end, 0.0f, nullptr);
}
