#pragma once

// The UI toolkit's input events and output commands as our own types, and
// the glue that makes them from a frame's WindowState: Ctrl+C, Ctrl+X and
// Ctrl+V become copy, cut and paste, the editing keys and letters become key
// events, and the frame's text, cursor, buttons and wheel become text and
// pointer events; the toolkit's copy commands go to the clipboard.
// Entry points: clipboard_key_event, typed_text_events, copy_ui_output_text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/sdl/window_state.hpp"

namespace varlo::ui {

enum class Key : std::uint8_t {
    Backspace, Tab, Enter, Escape, PageUp, PageDown, End, Home,
    ArrowLeft, ArrowUp, ArrowRight, ArrowDown, Delete,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
};

// "Backspace", "PageUp", "ArrowLeft", "A" ...
std::string_view key_name(Key key);

// `command` is the toolkit's shortcut modifier and always equals ctrl;
// `mac_cmd` is never set here.
struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool command = false;
    bool mac_cmd = false;
    bool operator==(const Modifiers&) const = default;
};

struct CopyEvent {
    bool operator==(const CopyEvent&) const = default;
};
struct CutEvent {
    bool operator==(const CutEvent&) const = default;
};
struct PasteEvent {
    std::string text;
    bool operator==(const PasteEvent&) const = default;
};
struct KeyPress {
    Key key = Key::A;
    bool pressed = false;
    bool repeat = false;
    Modifiers modifiers;
    bool operator==(const KeyPress&) const = default;
};
struct TextEvent {
    std::string text;
    bool operator==(const TextEvent&) const = default;
};
// Positions are in the toolkit's points: pixels / pixels per point.
struct PointerMoved {
    float x = 0.0f, y = 0.0f;
    bool operator==(const PointerMoved&) const = default;
};
struct PointerButton {
    float x = 0.0f, y = 0.0f;
    std::uint8_t button = 0;  // 0 primary, 1 secondary, 2 middle, 3 and 4 the extra buttons
    bool pressed = false;
    bool operator==(const PointerButton&) const = default;
};
// In lines, vertical only: y positive away from the user.
struct WheelEvent {
    float x = 0.0f, y = 0.0f;
    bool operator==(const WheelEvent&) const = default;
};

using InputEvent = std::variant<CopyEvent, CutEvent, PasteEvent, KeyPress, TextEvent, PointerMoved, PointerButton, WheelEvent>;

// Output commands of one toolkit frame that reach the platform.
struct CopyTextCommand {
    std::string text;
};
struct OpenUrlCommand {
    std::string url;
};
using OutputCommand = std::variant<CopyTextCommand, OpenUrlCommand>;

using ClipboardReader = std::function<std::optional<std::string>()>;
using ClipboardWriter = std::function<bool(const std::string&)>;

// The toolkit event of one key event, or none. Ctrl without Alt on C, X and V
// is copy, cut and paste (paste carries the clipboard's text and is dropped
// when there is none); Ctrl+Alt is AltGr on many layouts, so those stay
// plain keys. Only the editing keys and the letters become key events. The
// letters are the layout's (the event's layout_key) when the event knows
// the layout, so Ctrl+A selects all on the key marked A; binds elsewhere
// keep reading the key's place.
std::optional<InputEvent> clipboard_key_event(const KeyEvent& event, const ClipboardReader& read_clipboard);
std::optional<InputEvent> clipboard_key_event(const KeyEvent& event);

// Whether typed text keeps '`' and '~': the client's console key types
// them, so its UI drops them; the launcher has no console and keeps them.
enum class ConsoleKeyText : std::uint8_t { dropped, kept };

// Appends, in this order: the frame's text (without '`' and '~' unless
// kept), the pointer position, each button at that last position, the wheel
// when it moved on balance.
void typed_text_events(std::vector<InputEvent>& input, const WindowState& frame, float pixels_per_point,
                       ConsoleKeyText console_keys = ConsoleKeyText::dropped);

// Puts the text of every copy command on the clipboard.
void copy_ui_output_text(const std::vector<OutputCommand>& commands, const ClipboardWriter& write_clipboard);
void copy_ui_output_text(const std::vector<OutputCommand>& commands);

}  // namespace varlo::ui
