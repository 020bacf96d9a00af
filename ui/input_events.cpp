/*
 * Translates a frame's key events and window state into the toolkit's input events, and carries
 * its copy commands back to the clipboard. A key event is first resolved to the key it means under
 * the layout, then tested as a clipboard shortcut, and only then looked up as an editing key or
 * letter. Clipboard access comes in as a callable, with overloads that supply the platform's own.
 */
#include "ui/input_events.hpp"

#include <array>
#include <utility>

#include "platform/sdl/clipboard.hpp"

namespace varlo::ui {

namespace {

constexpr std::array<std::pair<std::uint16_t, Key>, 13> editing_keys{{
    {8, Key::Backspace}, {9, Key::Tab},        {13, Key::Enter},     {27, Key::Escape},    {33, Key::PageUp},
    {34, Key::PageDown}, {35, Key::End},       {36, Key::Home},      {37, Key::ArrowLeft}, {38, Key::ArrowUp},
    {39, Key::ArrowRight}, {40, Key::ArrowDown}, {46, Key::Delete},
}};

// Indexed by the value of Key, so the order must match the enumerators before Key::A; the array's
// size is also where the letters begin.
constexpr std::array<std::string_view, 13> editing_key_names{
    "Backspace", "Tab", "Enter", "Escape", "PageUp", "PageDown", "End", "Home",
    "ArrowLeft", "ArrowUp", "ArrowRight", "ArrowDown", "Delete"};

constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::optional<Key> toolkit_key(std::uint16_t virtual_key) {
    for (const auto& [code, key] : editing_keys) {
        if (code == virtual_key) return key;
    }
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        // Relies on A to Z being consecutive in Key: 'C' is 67, 67 - 65 = 2, and the second
        // enumerator after Key::A is Key::C.
        return static_cast<Key>(static_cast<int>(Key::A) + (virtual_key - 'A'));
    }
    return std::nullopt;
}

bool letter_place(std::uint16_t virtual_key) { return virtual_key >= 'A' && virtual_key <= 'Z'; }

// The key a shortcut means: the layout's letter when the event knows the
// layout (a US letter place that types no letter there is no letter key);
// every other key by its place.
std::uint16_t shortcut_key(const KeyEvent& event) {
    if (!event.layout_key) return event.key;
    if (*event.layout_key != 0) return *event.layout_key;
    // Zero matches no shortcut and no toolkit key, so the event is dropped, while a key such as 13
    // (Enter) keeps its place.
    return letter_place(event.key) ? std::uint16_t{0} : event.key;
}

}  // namespace

std::string_view key_name(Key key) {
    const auto index = static_cast<std::size_t>(key);
    if (index < editing_key_names.size()) return editing_key_names[index];
    // Key::C has the value 15, and 15 - 13 = 2 picks "C". The view points into a constant, so it
    // stays valid.
    return letters.substr(index - editing_key_names.size(), 1);
}

std::optional<InputEvent> clipboard_key_event(const KeyEvent& event, const ClipboardReader& read_clipboard) {
    const std::uint16_t named = shortcut_key(event);
    // Only the press is a shortcut: releasing C with Ctrl held goes on below as a KeyPress with
    // pressed false. Shift and repeat aren't tested, so holding Ctrl+V pastes again with each
    // repeated event.
    if (event.down && event.ctrl && !event.alt) {
        if (named == 'C') return CopyEvent{};
        if (named == 'X') return CutEvent{};
        if (named == 'V') {
            std::optional<std::string> text = read_clipboard();
            // Returning here keeps a failed paste from reaching the toolkit as a plain V press.
            if (!text) return std::nullopt;
            return PasteEvent{std::move(*text)};
        }
    }
    const std::optional<Key> key = toolkit_key(named);
    if (!key) return std::nullopt;
    return KeyPress{.key = *key,
                    .pressed = event.down,
                    .repeat = event.repeat,
                    .modifiers = Modifiers{.alt = event.alt, .ctrl = event.ctrl, .shift = event.shift,
                                           .command = event.ctrl, .mac_cmd = false}};
}

std::optional<InputEvent> clipboard_key_event(const KeyEvent& event) {
    return clipboard_key_event(event, [] { return get_clipboard_text(); });
}

void typed_text_events(std::vector<InputEvent>& input, const WindowState& frame, float pixels_per_point,
                       ConsoleKeyText console_keys) {
    std::string text;
    for (const char c : frame.text) {
        // ASCII bytes never occur inside a longer UTF-8 sequence.
        if (console_keys == ConsoleKeyText::kept || (c != '`' && c != '~')) text += c;
    }
    // Text made up only of dropped characters yields no event.
    if (!text.empty()) input.emplace_back(TextEvent{std::move(text)});
    // Without a cursor position the frame's buttons are skipped too, since their events need one.
    // At 1.5 pixels per point, a cursor at pixel 300 becomes 200 points.
    if (frame.cursor) {
        const float x = static_cast<float>(frame.cursor->first) / pixels_per_point;
        const float y = static_cast<float>(frame.cursor->second) / pixels_per_point;
        input.emplace_back(PointerMoved{x, y});
        for (const MouseButtonEvent& button : frame.buttons) {
            input.emplace_back(PointerButton{x, y, button.button, button.down});
        }
    }
    // Sent even when the frame has no cursor.
    if (frame.wheel != 0.0f) input.emplace_back(WheelEvent{0.0f, frame.wheel});
}

void copy_ui_output_text(const std::vector<OutputCommand>& commands, const ClipboardWriter& write_clipboard) {
    for (const OutputCommand& command : commands) {
        // Other commands, such as OpenUrlCommand, are passed over; several copies are written in
        // command order.
        if (const auto* copy = std::get_if<CopyTextCommand>(&command)) write_clipboard(copy->text);
    }
}

void copy_ui_output_text(const std::vector<OutputCommand>& commands) {
    copy_ui_output_text(commands, [](const std::string& text) { return set_clipboard_text(text); });
}

}  // namespace varlo::ui
