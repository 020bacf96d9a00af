/*
 * Moves the window in and out of exclusive fullscreen through a FullscreenTarget, with
 * DisplayState carrying the outcome from frame to frame. keep_exclusive_fullscreen checks the
 * current hold, then leaves, waits or calls apply_window_mode again. A failed attempt is undone
 * through leave_exclusive_fullscreen; a refusal then blocks further attempts from there until
 * reset_exclusive_fullscreen, while a passing failure only delays the next one.
 */
#include "varlo/display/exclusive_fullscreen.hpp"

#include <fmt/format.h>

#include "common/output.hpp"
#include "platform/sdl/window_modes.hpp"

namespace varlo {
namespace {

// Leaving comes first so that a resolution already switched is put back before the borderless
// window stays.
void refuse(DisplayState& state, FullscreenTarget& target, const std::string& reason, Console& console) {
    leave_exclusive_fullscreen(state, target);
    state.exclusive_refused = true;
    console_print(console, fmt::format("exclusive fullscreen refused ({}); borderless instead", reason));
}

// Forwards to the window and the renderer, which it only refers to. The varlo:: prefix is needed
// because the members hide the free functions of the same name.
class SdlFullscreenTarget final : public FullscreenTarget {
public:
    SdlFullscreenTarget(const Window& window, Renderer& renderer) : window_(window), renderer_(renderer) {}
    Result<DisplaySize> set_display_mode(DisplayRequest request) override {
        return varlo::set_display_mode(window_, request);
    }
    void set_borderless_fullscreen() override { varlo::set_borderless_fullscreen(window_); }
    Result<bool> set_fullscreen(bool enable) override { return renderer_.set_fullscreen(enable); }
    bool check_fullscreen() override { return renderer_.check_fullscreen(); }

private:
    const Window& window_;
    Renderer& renderer_;
};

}  // namespace

void apply_window_mode(DisplayState& state, FullscreenTarget& target, DisplayRequest request, Console& console,
                       Instant now) {
    std::optional<DisplaySize> chosen;
    if (request) {
        Result<DisplaySize> switched = target.set_display_mode(request);
        if (!switched) {
            state.display_mode_changed = false;
            // Needed here because leave_exclusive_fullscreen, which refuse runs, fits the window
            // only after restoring a changed mode.
            target.set_borderless_fullscreen();
            refuse(state, target, switched.error(), console);
            return;
        }
        // Set before the swap chain is asked, so that either failure below restores the desktop
        // mode.
        state.display_mode_changed = true;
        chosen = *switched;
    } else {
        state.display_mode_changed = false;
    }
    target.set_borderless_fullscreen();
    Result<bool> entered = target.set_fullscreen(true);
    if (!entered) {
        refuse(state, target, entered.error(), console);
        return;
    }
    if (!*entered) {
        leave_exclusive_fullscreen(state, target);
        // Set after leaving, with nothing printed: a failure at 1000 ms allows the next try from
        // 1250 ms on, and that try switches the resolution again.
        state.retry_at = now + fullscreen_retry_delay;
        return;
    }
    state.retry_at.reset();
    state.exclusive_active = true;
    // The flag outlasts a loss of focus, so taking fullscreen again prints nothing.
    if (!state.exclusive_announced) {
        state.exclusive_announced = true;
        console_print(console, chosen ? fmt::format("exclusive fullscreen at {}x{}", chosen->first, chosen->second)
                                      : std::string("exclusive fullscreen"));
    }
}

void leave_exclusive_fullscreen(DisplayState& state, FullscreenTarget& target) {
    (void)target.set_fullscreen(false);
    if (state.display_mode_changed) {
        state.display_mode_changed = false;
        (void)target.set_display_mode(std::nullopt);
        if (state.game_mode_applied) target.set_borderless_fullscreen();
    }
    state.exclusive_active = false;
}

void keep_exclusive_fullscreen(DisplayState& state, FullscreenTarget& target, DisplayRequest request,
                               bool window_focused, Console& console, Instant now) {
    // A hold the swap chain has dropped falls through to the same path as a regained focus.
    if (state.exclusive_active && target.check_fullscreen()) {
        if (!window_focused) leave_exclusive_fullscreen(state, target);
        return;
    }
    if (!window_focused || state.exclusive_refused) return;
    if (state.retry_at && now < *state.retry_at) return;
    apply_window_mode(state, target, request, console, now);
}

// Touches flags only. display_mode_changed is kept, so a later leave_exclusive_fullscreen still
// restores the desktop mode.
void reset_exclusive_fullscreen(DisplayState& state) {
    state.exclusive_active = false;
    state.exclusive_announced = false;
    state.exclusive_refused = false;
    state.retry_at.reset();
}

std::unique_ptr<FullscreenTarget> sdl_fullscreen_target(const Window& window, Renderer& renderer) {
    return std::make_unique<SdlFullscreenTarget>(window, renderer);
}

}  // namespace varlo
