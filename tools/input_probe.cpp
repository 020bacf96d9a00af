// Test-only probe of the window layer: opens and shows the window at
// 1280x720 and prints one line per input item of each frame, then each UI
// toolkit event made from it, so a test can drive real input (xdotool under
// Xvfb) and read what the program would see. Ends with "quit" and status 0.
//   input_probe [--capture] [--clipboard TEXT] [--no-autorepeat] [--display-mode WxH]
// --capture captures the cursor every frame; --clipboard sets the clipboard
// before the first frame; --no-autorepeat turns the X server's key repeat
// off, so a key held longer than the repeat delay on a busy machine (a
// modifier across several xdotool steps) cannot add presses a test did not make.
// --display-mode asks for the mode nearest W x H once the window shows, holds
// it through one exclusive fullscreen, then restores the desktop mode:
// "display mode W H" or "display mode error TEXT", then "display mode
// restored W H" (or "display mode restored error TEXT").

#include <SDL.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "platform/sdl/clipboard.hpp"
#include "platform/sdl/display_mode.hpp"
#include "platform/sdl/window.hpp"
#include "ui/input_events.hpp"
#include "tools/x_key_repeat.hpp"

namespace {

using namespace varlo;

std::string modifier_words(bool repeat, bool shift, bool ctrl, bool alt) {
    std::string words;
    if (repeat) words += " repeat";
    if (shift) words += " shift";
    if (ctrl) words += " ctrl";
    if (alt) words += " alt";
    return words;
}

void print_ui_event(const ui::InputEvent& event) {
    std::visit(
        [](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ui::CopyEvent>) {
                fmt::print("ui copy\n");
            } else if constexpr (std::is_same_v<E, ui::CutEvent>) {
                fmt::print("ui cut\n");
            } else if constexpr (std::is_same_v<E, ui::PasteEvent>) {
                fmt::print("ui paste \"{}\"\n", e.text);
            } else if constexpr (std::is_same_v<E, ui::KeyPress>) {
                fmt::print("ui key {} {}{}\n", ui::key_name(e.key), e.pressed ? "down" : "up",
                           modifier_words(e.repeat, e.modifiers.shift, e.modifiers.ctrl, e.modifiers.alt));
            } else if constexpr (std::is_same_v<E, ui::TextEvent>) {
                fmt::print("ui text \"{}\"\n", e.text);
            } else if constexpr (std::is_same_v<E, ui::PointerMoved>) {
                fmt::print("ui pointer {} {}\n", e.x, e.y);
            } else if constexpr (std::is_same_v<E, ui::PointerButton>) {
                fmt::print("ui button {} {}\n", e.button, e.pressed ? "down" : "up");
            } else if constexpr (std::is_same_v<E, ui::WheelEvent>) {
                fmt::print("ui wheel {}\n", e.y);
            }
        },
        event);
}

// Prints the frame's items, then the toolkit events made from them.
void print_frame(const WindowState& frame) {
    for (const RawMouseDelta& raw : frame.raw_mouse) fmt::print("raw {} {} {}\n", raw.device, raw.dx, raw.dy);
    for (const KeyEvent& key : frame.keys) {
        fmt::print("key {} {}{}\n", key.key, key.down ? "down" : "up",
                   modifier_words(key.repeat, key.shift, key.ctrl, key.alt));
    }
    if (!frame.text.empty()) fmt::print("text \"{}\"\n", frame.text);
    for (const MouseButtonEvent& button : frame.buttons) {
        fmt::print("button {} {}\n", button.button, button.down ? "down" : "up");
    }
    if (frame.cursor) fmt::print("cursor {} {}\n", frame.cursor->first, frame.cursor->second);
    if (frame.wheel != 0.0f) fmt::print("wheel {}\n", frame.wheel);
    if (frame.resized) fmt::print("resized {} {}\n", frame.resized->first, frame.resized->second);
    if (frame.focus) fmt::print("focus {}\n", *frame.focus ? 1 : 0);

    std::vector<ui::InputEvent> events;
    for (const KeyEvent& key : frame.keys) {
        if (auto event = ui::clipboard_key_event(key)) events.push_back(std::move(*event));
    }
    ui::typed_text_events(events, frame, 1.0f);
    for (const ui::InputEvent& event : events) print_ui_event(event);
}

// "WxH" with two positive decimal numbers.
std::optional<DisplaySize> read_display_size(std::string_view text) {
    const std::size_t cross = text.find('x');
    if (cross == std::string_view::npos) return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<std::uint32_t> {
        if (digits.empty() || digits.size() > 5) return std::nullopt;
        std::uint32_t value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (value == 0) return std::nullopt;
        return value;
    };
    const std::optional<std::uint32_t> width = number(text.substr(0, cross));
    const std::optional<std::uint32_t> height = number(text.substr(cross + 1));
    if (!width || !height) return std::nullopt;
    return DisplaySize{*width, *height};
}

void print_display_result(std::string_view what, const Result<DisplaySize>& result) {
    if (result) {
        fmt::print("display mode {}{} {}\n", what, result->first, result->second);
    } else {
        fmt::print("display mode {}error {}\n", what, result.error());
    }
}

// The mode as the client takes it: chosen, in force for one exclusive
// fullscreen, then the desktop mode back.
void probe_display_mode(Window& window, DisplaySize request) {
    const Result<DisplaySize> set = set_display_mode(window, request);
    print_display_result("", set);
    if (set) {
        if (SDL_SetWindowFullscreen(window.handle(), SDL_WINDOW_FULLSCREEN) != 0) {
            fmt::print(stderr, "fullscreen: {}\n", SDL_GetError());
        }
        pump_window_messages(window);
        SDL_SetWindowFullscreen(window.handle(), 0);
    }
    print_display_result("restored ", set_display_mode(window, std::nullopt));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool capture = false;
    std::optional<std::string> clipboard;
    std::optional<std::string_view> display_mode_text;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--capture") {
            capture = true;
        } else if (argument == "--clipboard" && i + 1 < argc) {
            clipboard = argv[++i];
        } else if (argument == "--no-autorepeat") {
            turn_off_x_key_repeat();
        } else if (argument == "--display-mode" && i + 1 < argc) {
            display_mode_text = argv[++i];
        } else {
            fmt::print(stderr,
                       "usage: input_probe [--capture] [--clipboard TEXT] [--no-autorepeat] [--display-mode WxH]\n");
            return 2;
        }
    }
    const std::optional<DisplaySize> display_mode =
        display_mode_text ? read_display_size(*display_mode_text) : std::nullopt;
    if (display_mode_text && !display_mode) {
        fmt::print(stderr, "--display-mode takes WxH, not {}\n", *display_mode_text);
        return 2;
    }
    Result<Window> window = create_window(1280, 720);
    if (!window) {
        fmt::print(stderr, "window: {}\n", window.error());
        return 1;
    }
    if (clipboard && !set_clipboard_text(*clipboard)) fmt::print(stderr, "clipboard refused the text\n");
    SDL_ShowWindow(window->handle());
    SDL_RaiseWindow(window->handle());
    SDL_SetWindowInputFocus(window->handle());
    if (display_mode) probe_display_mode(*window, *display_mode);
    for (;;) {
        if (capture) set_cursor_captured(*window, true);
        const WindowState frame = pump_window_messages(*window);
        print_frame(frame);
        if (frame.quit) {
            fmt::print("quit\n");
            std::fflush(stdout);
            return 0;
        }
        std::fflush(stdout);
        SDL_Delay(2);  // a probe's frame pacing; the pump itself never waits
    }
}
