#include "platform/sdl/window_modes.hpp"

#include <SDL.h>

#include <algorithm>

namespace varlo {

namespace {

// Zeros when the call fails (no window manager, nothing framed yet).
BorderSizes frame_borders(SDL_Window* handle) {
    BorderSizes borders;
    if (SDL_GetWindowBordersSize(handle, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0) {
        return BorderSizes{};
    }
    return borders;
}

// SDL places and sizes the client area; the outer rectangle is ours to turn.
void place_outer(SDL_Window* handle, const WindowRect& outer, const BorderSizes& borders) {
    const int client_width = std::max(outer.width - borders.left - borders.right, 1);
    const int client_height = std::max(outer.height - borders.top - borders.bottom, 1);
    SDL_SetWindowSize(handle, client_width, client_height);
    SDL_SetWindowPosition(handle, outer.x + borders.left, outer.y + borders.top);
}

// Neither shape is exclusive fullscreen, and SDL places no window while it is
// in it. A hidden window only loses the flag.
void leave_fullscreen(SDL_Window* handle) {
    if ((SDL_GetWindowFlags(handle) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) SDL_SetWindowFullscreen(handle, 0);
}

}  // namespace

WindowRect window_rect(const Window& window) {
    SDL_Window* handle = window.handle();
    if (handle == nullptr) return {};
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(handle, &x, &y);
    SDL_GetWindowSize(handle, &w, &h);
    const BorderSizes borders = frame_borders(handle);
    return {x - borders.left, y - borders.top, w + borders.left + borders.right, h + borders.top + borders.bottom};
}

WindowRect centered_in_work_area(const WindowRect& work, std::int32_t outer_width, std::int32_t outer_height) {
    const std::int32_t x = work.x + (work.width - outer_width) / 2;
    const std::int32_t y = std::max(work.y + (work.height - outer_height) / 2, work.y);
    return {x, y, outer_width, outer_height};
}

WindowRect centered_window_rect(const Window& window, std::int32_t client_width, std::int32_t client_height) {
    SDL_Window* handle = window.handle();
    const BorderSizes borders = frame_borders(handle);
    const std::int32_t outer_width = client_width + borders.left + borders.right;
    const std::int32_t outer_height = client_height + borders.top + borders.bottom;
    SDL_Rect usable{0, 0, 0, 0};
    const int display = SDL_GetWindowDisplayIndex(handle);
    // An unknown display leaves an empty work area at the origin.
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
    return centered_in_work_area({usable.x, usable.y, usable.w, usable.h}, outer_width, outer_height);
}

void set_windowed_style(const Window& window, const WindowRect& outer) {
    SDL_Window* handle = window.handle();
    if (handle == nullptr) return;
    // None of these calls maps a hidden window or unmaps a shown one.
    leave_fullscreen(handle);
    SDL_SetWindowBordered(handle, SDL_TRUE);
    SDL_SetWindowResizable(handle, SDL_TRUE);
    place_outer(handle, outer, frame_borders(handle));
}

void set_borderless_fullscreen(const Window& window) {
    SDL_Window* handle = window.handle();
    if (handle == nullptr) return;
    const int display = SDL_GetWindowDisplayIndex(handle);
    SDL_Rect bounds{0, 0, 0, 0};
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
    leave_fullscreen(handle);
    SDL_SetWindowBordered(handle, SDL_FALSE);
    place_outer(handle, {bounds.x, bounds.y, bounds.w, bounds.h}, BorderSizes{});
    SDL_SetWindowResizable(handle, SDL_FALSE);
}

}  // namespace varlo
