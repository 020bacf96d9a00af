#pragma once

// The program's one window over SDL2: created hidden, resizable and ready
// for an OpenGL context, sized in physical pixels. Once per frame the loop
// calls pump_window_messages, which never waits and hands over the input
// collected since the last call. The small services the loop needs sit
// beside it: cursor capture (SDL's relative mode: hidden, confined, raw
// deltas even at the window's edge), the title, a centred resize of the
// client area, and whether another process shows a window.
// Entry points: create_window, pump_window_messages, set_cursor_captured,
// set_window_title, drawable_size, dpi_scale, show_window, resize_client_centered,
// process_has_visible_window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/result.hpp"
#include "platform/sdl/window_state.hpp"

struct SDL_Window;

namespace varlo {

class Window {
public:
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    Window(Window&& other) noexcept;
    Window& operator=(Window&& other) noexcept;
    ~Window();

    SDL_Window* handle() const { return window_; }
    bool cursor_hidden() const { return cursor_hidden_; }

private:
    explicit Window(SDL_Window* window) : window_(window) {}
    friend Result<Window> create_window(std::uint32_t width, std::uint32_t height);
    friend WindowState pump_window_messages(Window& window);
    friend void set_cursor_captured(Window& window, bool captured);

    SDL_Window* window_ = nullptr;
    WindowState state_;
    bool cursor_hidden_ = false;
};

// A hidden window titled "varlo" whose client area is width x height pixels;
// SDL's error text is the failure.
Result<Window> create_window(std::uint32_t width, std::uint32_t height);

// Takes every waiting event into the window's state, then hands the state
// over and starts a fresh one.
WindowState pump_window_messages(Window& window);

// Captured hides the cursor once however often it is asked; one release
// shows it again, so every hide is matched by exactly one show.
void set_cursor_captured(Window& window, bool captured);

// The same pairing for any cursor switch: turns it on only when
// `cursor_hidden` is false and off only when it is true.
void step_cursor_capture(bool& cursor_hidden, bool captured, const std::function<void(bool captured)>& switch_cursor);

void set_window_title(const Window& window, const std::string& title);

// The client area in pixels.
std::pair<std::uint32_t, std::uint32_t> drawable_size(const Window& window);

// The horizontal DPI of the window's display over 96: the UI's pixels per
// point. 1 when the system reports no DPI.
float dpi_scale(const Window& window);

// Shows the window (it is made hidden) and brings it to the front.
void show_window(const Window& window);

// Makes the client area width x height around the outer window's centre,
// never above the top of the screen.
void resize_client_centered(const Window& window, std::int32_t width, std::int32_t height);

struct OuterRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const OuterRect&) const = default;
};
struct BorderSizes {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
};

// The outer rectangle of a width x height client area centred on `outer`.
OuterRect centered_outer_rect(const OuterRect& outer, const BorderSizes& borders, std::int32_t width,
                              std::int32_t height);

// True when process `pid` has a viewable top-level window on the display
// (window managers put clients one level down, so grandchildren count too).
// False without an X display. The check keeps one connection to the display
// for the program's life; only the window's thread calls it.
bool process_has_visible_window(std::uint32_t pid);

}  // namespace varlo
