/*
 * Chooses a display mode and applies it to a window. set_display_mode drives the steps through
 * DisplayControl, and pick_display_mode makes the choice on plain data, without SDL. has_display
 * must come first, because it stores the display index that modes, use_desktop_mode and
 * display_size read in SdlDisplay.
 */
#include "platform/sdl/display_mode.hpp"

#include <SDL.h>

#include <algorithm>

#include <fmt/format.h>

namespace varlo {

namespace {

constexpr std::uint32_t full_colour_bytes_per_pixel = 4;

// Taking the smaller from the larger keeps the unsigned difference from wrapping, and the 64-bit
// sum has room for both. A 1920x1080 mode against a request for 1680x1050 gives 240 + 30 = 270.
std::uint64_t distance(const DisplayMode& mode, DisplaySize request) {
    const auto apart = [](std::uint32_t a, std::uint32_t b) -> std::uint64_t { return a > b ? a - b : b - a; };
    return apart(mode.width, request.first) + apart(mode.height, request.second);
}

// The window's display as SDL sees it at the time of each call.
class SdlDisplay final : public DisplayControl {
public:
    explicit SdlDisplay(SDL_Window* window) : window_(window) {}

    bool has_display() override {
        // Looked up afresh on each call, since the window may have moved to another display; a
        // null window counts as having none.
        display_ = window_ == nullptr ? -1 : SDL_GetWindowDisplayIndex(window_);
        return display_ >= 0;
    }

    std::vector<DisplayMode> modes() override {
        std::vector<DisplayMode> modes;
        // A failed count is negative, so the loop does not run and the list comes back empty.
        const int count = SDL_GetNumDisplayModes(display_);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode{};
            // Skipping an unreadable mode shifts the later ones, so a position in this list need
            // not be SDL's own mode index.
            if (SDL_GetDisplayMode(display_, i, &mode) != 0) continue;
            // Negative sizes are clamped to 0, since the cast would turn them into huge unsigned
            // values.
            modes.push_back({static_cast<std::uint32_t>(std::max(mode.w, 0)),
                             static_cast<std::uint32_t>(std::max(mode.h, 0)), SDL_BYTESPERPIXEL(mode.format),
                             mode.refresh_rate, mode.format});
        }
        return modes;
    }

    Status use_mode(const DisplayMode& mode) override {
        const SDL_DisplayMode wanted{mode.pixel_format, static_cast<int>(mode.width), static_cast<int>(mode.height),
                                     mode.refresh_hz, nullptr};
        // Applied at once while the window is in exclusive fullscreen, else
        // kept for when it enters it.
        if (SDL_SetWindowDisplayMode(window_, &wanted) != 0) return failure(SDL_GetError());
        return {};
    }

    void use_desktop_mode() override {
        // A window without a mode of its own would take the one nearest its
        // size in fullscreen, so the desktop mode is named outright.
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(display_, &desktop) != 0) return;
        SDL_SetWindowDisplayMode(window_, &desktop);
    }

    std::optional<DisplaySize> display_size() override {
        SDL_Rect bounds{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(display_, &bounds) != 0) return std::nullopt;
        return DisplaySize{static_cast<std::uint32_t>(std::max(bounds.w, 0)),
                           static_cast<std::uint32_t>(std::max(bounds.h, 0))};
    }

private:
    SDL_Window* window_ = nullptr;
    // Stays -1 until has_display finds the window's display.
    int display_ = -1;
};

}  // namespace

std::optional<std::size_t> pick_display_mode(std::span<const DisplayMode> modes, DisplaySize request) {
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const DisplayMode& mode = modes[i];
        if (mode.bytes_per_pixel != full_colour_bytes_per_pixel) continue;
        // The first full-colour mode is taken whatever its distance, so one such mode is enough
        // for a result.
        if (!chosen) {
            chosen = i;
            continue;
        }
        const DisplayMode& best = modes[*chosen];
        const std::uint64_t here = distance(mode, request);
        const std::uint64_t there = distance(best, request);
        // For a request of 1600x900, both 1920x1080 and 1280x720 lie 320 + 180 = 500 away, so the
        // higher refresh rate decides. Both comparisons are strict, which keeps the earlier mode
        // on a full tie.
        if (here < there || (here == there && mode.refresh_hz > best.refresh_hz)) chosen = i;
    }
    return chosen;
}

Result<DisplaySize> set_display_mode(DisplayControl& display, std::optional<DisplaySize> request) {
    if (!display.has_display()) return failure("no monitor");
    if (request) {
        // The list must outlive the choice: chosen is an index into it and mode below refers to
        // one of its elements.
        const std::vector<DisplayMode> modes = display.modes();
        const std::optional<std::size_t> chosen = pick_display_mode(modes, *request);
        if (!chosen) return failure("the monitor lists no modes");
        const DisplayMode& mode = modes[*chosen];
        if (Status used = display.use_mode(mode); !used) {
            return failure(fmt::format("the display refused {}x{} ({})", mode.width, mode.height, used.error()));
        }
        return DisplaySize{mode.width, mode.height};
    }
    // use_desktop_mode reports nothing back, so the result here depends only on whether the
    // display's size can be read.
    display.use_desktop_mode();
    const std::optional<DisplaySize> size = display.display_size();
    if (!size) return failure("no monitor");
    return *size;
}

Result<DisplaySize> set_display_mode(const Window& window, std::optional<DisplaySize> request) {
    // The adapter lives only for this call, so no display index is carried over to the next one.
    SdlDisplay display(window.handle());
    return set_display_mode(display, request);
}

}  // namespace varlo
