/*
 * Keeps the window's look in step with the wanted one. display_step works out the wanted look,
 * compares it with display.applied and calls apply only on a difference; an unchanged exclusive
 * fullscreen goes to keep_exclusive_fullscreen instead. The applied look is nested: an empty outer
 * value means nothing was applied yet, an empty inner one means the menu's window. DisplayState
 * carries the exclusive and display mode flags between frames.
 */
#include "varlo/view/display_step.hpp"

#include "common/decimal.hpp"
#include "common/numeric.hpp"
#include "common/text.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

constexpr std::uint32_t min_width = 320;
constexpr std::uint32_t min_height = 200;
constexpr std::uint32_t max_side = 16384;
constexpr std::int32_t game_width = 1280;
constexpr std::int32_t game_height = 720;

// Exclusive fullscreen over the client's own window and renderer.
class ClientFullscreenTarget final : public FullscreenTarget {
public:
    // Keeps references only, so window and renderer must outlive the target. It is made anew on
    // the stack for each use.
    ClientFullscreenTarget(ClientWindow& window, ClientRenderer& renderer) : window_(window), renderer_(renderer) {}
    Result<DisplaySize> set_display_mode(DisplayRequest request) override { return window_.set_display_mode(request); }
    void set_borderless_fullscreen() override { window_.set_borderless_fullscreen(); }
    Result<bool> set_fullscreen(bool enable) override { return renderer_.set_fullscreen(enable); }
    bool check_fullscreen() override { return renderer_.check_fullscreen(); }

private:
    ClientWindow& window_;
    ClientRenderer& renderer_;
};

WindowRect rect_of(const MenuRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// A double holds each 32-bit value exactly, so the only change is the clamp: 4294967295 becomes
// 2147483647.
std::int32_t side(std::uint32_t length) { return saturating_cast<std::int32_t>(static_cast<double>(length)); }

// Whether a change from the applied look to the wanted one must be applied.
bool needs_apply(const WantedLook& applied, const WantedLook& wanted) {
    // With one side empty, the menu was entered or left. With both empty, the menu simply stays.
    if (!applied || !wanted) return applied.has_value() != wanted.has_value();
    if (applied->kind != wanted->kind) return true;
    // The resolution counts for fullscreen alone: 1920x1080 to 2560x1440 is applied again.
    return applied->kind == WindowMode::Kind::fullscreen && applied->resolution != wanted->resolution;
}

// First undoes the old look (exclusive fullscreen, then the display mode), then sets the new one
// from that known state.
void apply(ClientApp& app, DisplayStep& display, ClientFullscreenTarget& target, const WantedLook& wanted) {
    DisplayState& state = display.state;
    (void)target.set_fullscreen(false);
    if (state.display_mode_changed) {
        state.display_mode_changed = false;
        (void)target.set_display_mode(std::nullopt);
        // This flag still describes the look being left. After the desktop mode returns, a game
        // window is fitted to the monitor again.
        if (state.game_mode_applied) target.set_borderless_fullscreen();
    }
    reset_exclusive_fullscreen(state);
    ClientWindow& window = *app.window;
    const bool launcher = app.launch.menu_requested;
    if (!wanted) {
        const auto [width, height] = menu_size(window.dpi_scale());
        // Without the launcher only the client area is resized and centred; no window style is
        // set.
        if (!launcher) {
            window.resize_client_centered(side(width), side(height));
        } else if (display.saved_menu_rect) {
            window.set_windowed_style(*display.saved_menu_rect);
        } else {
            window.set_windowed_style(window.centered_window_rect(side(width), side(height)));
        }
    } else if (!launcher) {
        window.resize_client_centered(game_width, game_height);
    } else if (wanted->kind == WindowMode::Kind::borderless) {
        window.set_borderless_fullscreen();
    } else if (wanted->kind == WindowMode::Kind::windowed) {
        window.set_windowed_style(window.centered_window_rect(game_width, game_height));
    } else {
        // Borderless comes first and the exclusive mode on top of it. Without focus the window
        // stays borderless, and display_step's later frames go on from there.
        window.set_borderless_fullscreen();
        // From here on a game look is in place: a refusal that gives the
        // desktop mode back fits the window over the monitor again.
        state.game_mode_applied = true;
        if (app.window_focused) apply_window_mode(state, target, wanted->resolution, app.console, app.clock->now());
    }
    // Recorded even when exclusive fullscreen was not reached; otherwise each frame would apply
    // the whole look again.
    display.applied = wanted;
    state.game_mode_applied = wanted.has_value();
}

}  // namespace

WindowMode window_mode_of(std::string_view r_windowmode, std::string_view r_resolution) {
    // The comparison is exact, so "Fullscreen" or a trailing space ends up borderless.
    if (r_windowmode == "fullscreen") return {WindowMode::Kind::fullscreen, resolution_of(r_resolution)};
    if (r_windowmode == "windowed") return {WindowMode::Kind::windowed, std::nullopt};
    return {WindowMode::Kind::borderless, std::nullopt};
}

DisplayRequest resolution_of(std::string_view r_resolution) {
    // " 1920 X 1080 " becomes "1920 x 1080", splits at the x and gives 1920 by 1080. "1920" has no
    // x and "300x200" is too narrow, so both give the desktop's mode.
    const std::string text = ascii_lower(trim_white_space(r_resolution));
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    const std::string_view whole = text;
    const std::optional<std::uint32_t> width = parse_unsigned<std::uint32_t>(trim_white_space(whole.substr(0, x)));
    const std::optional<std::uint32_t> height = parse_unsigned<std::uint32_t>(trim_white_space(whole.substr(x + 1)));
    if (!width || !height) return std::nullopt;
    if (*width < min_width || *width > max_side || *height < min_height || *height > max_side) return std::nullopt;
    return DisplaySize{*width, *height};
}

std::pair<std::uint32_t, std::uint32_t> menu_size(float dpi_scale) {
    // A scale of 1.5 gives 1350 by 810.
    return {saturating_cast<std::uint32_t>(900.0f * dpi_scale), saturating_cast<std::uint32_t>(540.0f * dpi_scale)};
}

void display_step(ClientApp& app) {
    DisplayStep& display = app.display;
    ClientFullscreenTarget target(*app.window, *app.renderer);
    // The launch rectangle only seeds the saved one before the first look is applied; later the
    // window's own position replaces it.
    if (!display.applied && !display.saved_menu_rect && app.launch.menu_rect) {
        display.saved_menu_rect = rect_of(*app.launch.menu_rect);
    }
    WantedLook wanted;
    if (!app.game_menu_shown) {
        wanted = window_mode_of(app.console[app.cvars.r_windowmode].value, app.console[app.cvars.r_resolution].value);
    }
    if (!display.applied) {
        apply(app, display, target, wanted);
        return;
    }
    const WantedLook& applied = *display.applied;
    if (needs_apply(applied, wanted)) {
        // The menu's rectangle comes back when the menu does.
        if (!applied) display.saved_menu_rect = app.window->window_rect();
        apply(app, display, target, wanted);
        return;
    }
    if (wanted && wanted->kind == WindowMode::Kind::fullscreen && app.launch.menu_requested) {
        keep_exclusive_fullscreen(display.state, target, wanted->resolution, app.window_focused, app.console,
                                  app.clock->now());
    }
}

void leave_display_modes(ClientApp& app) {
    // May be called when window or renderer was never made; there is then nothing to undo.
    if (!app.window || !app.renderer) return;
    DisplayState& state = app.display.state;
    if (!state.exclusive_active && !state.display_mode_changed) return;
    ClientFullscreenTarget target(*app.window, *app.renderer);
    leave_exclusive_fullscreen(state, target);
}

}  // namespace varlo
