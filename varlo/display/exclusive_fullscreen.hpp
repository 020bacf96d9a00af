#pragma once

// Exclusive fullscreen while a game runs: entering it (at a chosen
// resolution or the desktop's), leaving it, falling back to a borderless
// window when the system refuses, and waiting 250 ms when it is not
// available for the moment. The main loop's display step decides when;
// the window, display-mode and swap-chain calls sit behind FullscreenTarget.
// Entry points: DisplayState, FullscreenTarget, apply_window_mode,
// leave_exclusive_fullscreen, keep_exclusive_fullscreen,
// reset_exclusive_fullscreen, sdl_fullscreen_target.

#include <cstdint>
#include <memory>
#include <optional>

#include "common/console.hpp"
#include "platform/instant.hpp"
#include "platform/result.hpp"
#include "platform/sdl/display_mode.hpp"
#include "platform/sdl/window.hpp"
#include "render/renderer.hpp"

namespace varlo {

// The members of the main loop's display state that entering and leaving
// exclusive fullscreen read and write.
struct DisplayState {
    std::optional<Instant> retry_at;  // try again once reached
    // The main loop's applied mode is a game mode (not nothing yet, not the
    // menu look); it keeps this in step.
    bool game_mode_applied = false;
    bool exclusive_active = false;
    bool display_mode_changed = false;
    bool exclusive_announced = false;
    bool exclusive_refused = false;
};

// The desktop's mode (none) or a resolution.
using DisplayRequest = std::optional<DisplaySize>;

// The system's side: the monitor's display mode, the window's borderless
// shape and the swap chain's exclusive fullscreen.
class FullscreenTarget {
public:
    virtual ~FullscreenTarget() = default;
    // The chosen mode's size for a resolution; back to the desktop for none.
    virtual Result<DisplaySize> set_display_mode(DisplayRequest request) = 0;
    virtual void set_borderless_fullscreen() = 0;
    // True when applied, false when the swap chain cannot do it at the
    // moment, an error text when it refuses.
    virtual Result<bool> set_fullscreen(bool enable) = 0;
    // Whether the swap chain still holds exclusive fullscreen.
    virtual bool check_fullscreen() = 0;
};

inline constexpr std::chrono::milliseconds fullscreen_retry_delay{250};

// Switches the resolution first (for a resolution request), makes the window
// borderless over its monitor, then asks the swap chain for exclusive
// fullscreen. The entry line is printed once per wanted mode; a refusal
// prints its line and sets the refused flag; "not available" only sets the
// retry instant.
void apply_window_mode(DisplayState& state, FullscreenTarget& target, DisplayRequest request, Console& console,
                       Instant now);

// The swap chain leaves exclusive fullscreen before the desktop mode comes
// back; a changed mode is restored and, with a game mode applied, the window
// is fitted over its monitor again. Errors are ignored.
void leave_exclusive_fullscreen(DisplayState& state, FullscreenTarget& target);

// Each frame while exclusive fullscreen is wanted and already applied: left
// when the window lost the focus, taken again when the focus is back or the
// swap chain dropped it, unless refused or the retry instant is still ahead.
void keep_exclusive_fullscreen(DisplayState& state, FullscreenTarget& target, DisplayRequest request,
                               bool window_focused, Console& console, Instant now);

// A change of the wanted mode starts afresh: not held, not announced, not
// refused, no retry.
void reset_exclusive_fullscreen(DisplayState& state);

// The target over SDL's window and the renderer, which must outlive it.
std::unique_ptr<FullscreenTarget> sdl_fullscreen_target(const Window& window, Renderer& renderer);

}  // namespace varlo
