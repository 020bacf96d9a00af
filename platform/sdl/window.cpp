/*
 * Owns the SDL window and the video subsystem reference taken with it, and gives both back when
 * the last owner of the handle is destroyed. Events gather in the window's state during a pump and
 * leave it as one record. Cursor capture is tracked by a flag on the window, so that repeated
 * requests do nothing and destruction can release a capture still held. The resize code converts
 * between SDL's client coordinates and outer rectangles that include the frame.
 */
#include "platform/sdl/window.hpp"

#include <cmath>

#include <SDL.h>

#include <utility>

#include "platform/sdl/window_events.hpp"

namespace varlo {

// A null handle marks the moved-from window as empty: its destructor returns at once, so the SDL
// window is destroyed only once.
Window::Window(Window&& other) noexcept
    : window_(std::exchange(other.window_, nullptr)),
      state_(std::move(other.state_)),
      cursor_hidden_(other.cursor_hidden_) {}

Window& Window::operator=(Window&& other) noexcept {
    if (this != &other) {
        // Takes over the old window and destroys it at the end of this block. The self-assignment
        // check matters here: without it, the window would be moved into this local and destroyed.
        Window gone(std::move(*this));
        window_ = std::exchange(other.window_, nullptr);
        state_ = std::move(other.state_);
        cursor_hidden_ = other.cursor_hidden_;
    }
    return *this;
}

Window::~Window() {
    if (window_ == nullptr) return;
    if (cursor_hidden_) SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_DestroyWindow(window_);
    // SDL counts subsystem references, so this balances the one SDL_InitSubSystem call made in
    // create_window.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Result<Window> create_window(std::uint32_t width, std::uint32_t height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return failure(SDL_GetError());
    // X11 sizes are physical pixels already; no scaling hint is wanted.
    SDL_Window* window = SDL_CreateWindow("varlo", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          static_cast<int>(width), static_cast<int>(height),
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
    if (window == nullptr) {
        // Copied before the subsystem is shut down, because SDL_GetError points into a buffer that
        // later SDL calls may overwrite.
        std::string text = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return failure(std::move(text));
    }
    return Window(window);
}

float dpi_scale(const Window& window) {
    float horizontal = 0;
    const int display = SDL_GetWindowDisplayIndex(window.handle());
    if (display < 0 || SDL_GetDisplayDPI(display, nullptr, &horizontal, nullptr) != 0) return 1.0f;
    // Written as a negation so that NaN, which fails every comparison, also falls back to 1.
    if (!(horizontal > 0) || !std::isfinite(horizontal)) return 1.0f;
    return horizontal / 96.0f;
}

std::pair<std::uint32_t, std::uint32_t> drawable_size(const Window& window) {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(window.handle(), &w, &h);
    // Clamped first, since a negative int would turn into a huge unsigned size.
    return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
}

void show_window(const Window& window) {
    SDL_ShowWindow(window.handle());
    SDL_RaiseWindow(window.handle());
}

WindowState pump_window_messages(Window& window) {
    const DrawableSize drawable_size = [&window] { return varlo::drawable_size(window); };
    const std::uint32_t window_id = SDL_GetWindowID(window.handle());
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) record_window_event(window.state_, event, window_id, drawable_size);
    return std::exchange(window.state_, WindowState{});
}

void step_cursor_capture(bool& cursor_hidden, bool captured, const std::function<void(bool captured)>& switch_cursor) {
    // The flag holds the last state switched to, so equal values mean there is nothing to do.
    if (captured == cursor_hidden) return;
    switch_cursor(captured);
    cursor_hidden = captured;
}

void set_cursor_captured(Window& window, bool captured) {
    // Relative mode hides the cursor, keeps it inside the window and reads
    // raw XInput2 motion; a plain grab would lose motion at the window's edge.
    step_cursor_capture(window.cursor_hidden_, captured,
                        [](bool on) { SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE); });
}

void set_window_title(const Window& window, const std::string& title) {
    SDL_SetWindowTitle(window.handle(), title.c_str());
}

OuterRect centered_outer_rect(const OuterRect& outer, const BorderSizes& borders, std::int32_t width,
                              std::int32_t height) {
    const std::int32_t outer_width = width + borders.left + borders.right;
    const std::int32_t outer_height = height + borders.top + borders.bottom;
    // Halving the sum of two edges gives the centre. With outer 100..900 by 100..700, borders of
    // 30 on top and 5 elsewhere, and a 640 x 480 client, the outer size is 650 x 515, so x = (1000
    // - 650) / 2 = 175 and y = (800 - 515) / 2 = 142.
    const std::int32_t x = (outer.left + outer.right - outer_width) / 2;
    const std::int32_t y = std::max((outer.top + outer.bottom - outer_height) / 2, 0);
    return OuterRect{x, y, x + outer_width, y + outer_height};
}

void resize_client_centered(const Window& window, std::int32_t width, std::int32_t height) {
    SDL_Window* handle = window.handle();
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(handle, &x, &y);
    SDL_GetWindowSize(handle, &w, &h);
    BorderSizes borders;
    // Fails without a window manager, leaving every border 0: the outer
    // rectangle is then the client area.
    SDL_GetWindowBordersSize(handle, &borders.top, &borders.left, &borders.bottom, &borders.right);
    // SDL reports the client area's position and size, so the borders are added around it here and
    // the top-left ones are taken off again when placing.
    const OuterRect outer{x - borders.left, y - borders.top, x + w + borders.right, y + h + borders.bottom};
    const OuterRect placed = centered_outer_rect(outer, borders, width, height);
    SDL_SetWindowSize(handle, width, height);
    SDL_SetWindowPosition(handle, placed.left + borders.left, placed.top + borders.top);
}

}  // namespace varlo
