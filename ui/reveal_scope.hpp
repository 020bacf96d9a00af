#pragma once

// The reveal applied to the toolkit's own text. Dear ImGui lays text out
// into triangles the moment a widget submits it, so the shapes cannot be
// scrambled after the frame: instead, while a RevealScope is open, every
// text that reaches ImDrawList::AddText (every widget's label, every typed
// line) is scrambled on its way in. The linker routes the toolkit's calls
// through this file (--wrap, set on the varlo_ui target). A screen opens one
// scope around all it draws (the game menu: the whole frame; the escape
// menu: its window's contents). The run's character count, which sets the
// rate, is the one counted in the scope's previous frame.
// Entry points: ScreenReveal, RevealScope, draw_text_runs,
// set_submitted_text_listener.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/instant.hpp"
#include "ui/reveal.hpp"

namespace varlo::ui {

// One revealing screen: its state and what its last frame drew.
struct ScreenReveal {
    RevealState state;
    // Characters submitted in the scope's last frame; none before the first.
    std::optional<std::uint64_t> previous_characters;
};

// Scrambles the texts submitted while it lives (main thread, within one
// toolkit frame). Scopes nest; the innermost one applies.
class RevealScope {
public:
    RevealScope(ScreenReveal& reveal, Instant now);
    ~RevealScope();
    RevealScope(const RevealScope&) = delete;
    RevealScope& operator=(const RevealScope&) = delete;

    // Whether texts are being changed in this frame (a reveal is running).
    bool scrambling() const { return scrambling_; }
    RevealState& state() { return reveal_.state; }

    // What a submitted text becomes; counts its characters.
    std::string scrambled(std::string_view text);
    void count(std::string_view text);

private:
    ScreenReveal& reveal_;
    RevealScope* outer_ = nullptr;
    bool scrambling_ = false;
    std::uint64_t characters_ = 0;
};

// The scope applying now, if any.
RevealScope* active_reveal_scope();

// Called with the text as drawn (empty when hidden) for every text
// submitted from now on, in or out of a scope; for probes and tests. An
// empty function stops it. Returns the listener it replaces.
using SubmittedTextListener = std::function<void(std::string_view shown)>;
SubmittedTextListener set_submitted_text_listener(SubmittedTextListener listener);

// A one-line text drawn run by run in each run's colour; bytes outside every
// run take space but are not drawn. Inside a scope the whole text is one
// shape: scrambled once, its runs cut to what is shown.
void draw_text_runs(ImDrawList& draw_list, ImVec2 position, std::string_view text, std::span<const FormatRun> runs);

}  // namespace varlo::ui
