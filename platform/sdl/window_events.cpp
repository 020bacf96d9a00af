#include "platform/sdl/window_events.hpp"

#include "platform/sdl/key_codes.hpp"
#include "platform/sdl/typed_text.hpp"

namespace varlo {

namespace {

std::optional<std::uint8_t> button_index(std::uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return std::uint8_t{0};
        case SDL_BUTTON_RIGHT: return std::uint8_t{1};
        case SDL_BUTTON_MIDDLE: return std::uint8_t{2};
        case SDL_BUTTON_X1: return std::uint8_t{3};
        case SDL_BUTTON_X2: return std::uint8_t{4};
        default: return std::nullopt;
    }
}

void record_key(WindowState& state, const SDL_KeyboardEvent& key) {
    const std::optional<std::uint16_t> code = virtual_key_of_scancode(key.keysym.scancode);
    if (!code) return;
    // SDL folds a modifier key's own press into `mod` before the event is
    // queued, so a Ctrl press already says ctrl, as the modifier state does
    // on the system the key codes come from.
    const bool down = key.type == SDL_KEYDOWN;
    // SDL's key code is the layout's unshifted character for the key.
    const SDL_Keycode typed = key.keysym.sym;
    const std::uint16_t layout_key =
        typed >= SDLK_a && typed <= SDLK_z ? static_cast<std::uint16_t>('A' + (typed - SDLK_a)) : std::uint16_t{0};
    state.keys.push_back(KeyEvent{.key = *code,
                                  .down = down,
                                  .repeat = down && key.repeat != 0,
                                  .shift = (key.keysym.mod & KMOD_SHIFT) != 0,
                                  .ctrl = (key.keysym.mod & KMOD_CTRL) != 0,
                                  .alt = (key.keysym.mod & KMOD_ALT) != 0,
                                  .layout_key = layout_key});
}

void record_window_change(WindowState& state, const SDL_WindowEvent& window, const DrawableSize& drawable_size) {
    switch (window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: state.resized = drawable_size(); break;
        case SDL_WINDOWEVENT_MINIMIZED: state.resized = std::pair<std::uint32_t, std::uint32_t>{0, 0}; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: state.focus = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: state.focus = false; break;
        case SDL_WINDOWEVENT_CLOSE: state.quit = true; break;
        default: break;
    }
}

}  // namespace

void record_window_event(WindowState& state, const SDL_Event& event, std::uint32_t window_id,
                         const DrawableSize& drawable_size) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return;  // a touch screen is no mouse
            state.raw_mouse.push_back(RawMouseDelta{event.motion.which, event.motion.xrel, event.motion.yrel});
            state.cursor = std::pair{event.motion.x, event.motion.y};
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) return;
            state.cursor = std::pair{event.button.x, event.button.y};
            if (const auto index = button_index(event.button.button)) {
                state.buttons.push_back(MouseButtonEvent{*index, event.type == SDL_MOUSEBUTTONDOWN});
            }
            return;
        }
        case SDL_MOUSEWHEEL:
            if (event.wheel.which == SDL_TOUCH_MOUSEID) return;
            // One notch is 1.0; a flipped report (natural scrolling) is turned
            // back so positive always means away from the user.
            state.wheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY : event.wheel.preciseY;
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: record_key(state, event.key); return;
        case SDL_TEXTINPUT: state.text += printable_typed_text(event.text.text); return;
        case SDL_WINDOWEVENT:
            if (event.window.windowID == window_id) record_window_change(state, event.window, drawable_size);
            return;
        case SDL_QUIT: state.quit = true; return;  // also what SDL makes of SIGTERM and SIGINT
        default: return;
    }
}

}  // namespace varlo
