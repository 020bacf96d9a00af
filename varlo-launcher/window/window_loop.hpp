#pragma once

// The frame loop shared by the launcher's windows (the launcher window and
// the server app): it owns the window, its renderer and the toolkit's
// context, and runs one frame function a frame between the toolkit's input
// and the paint. Opening (WindowSession::open): a hidden window with the
// look's title, its client area the look's size in logical pixels times
// the display's scale (each side truncated), centred in the work area of
// its display, the renderer at that size, the toolkit with the built-in
// fonts, SIGTERM and SIGINT caught (they then act as the close box), and
// the start instant. Each frame (WindowSession::run):
//   1. the window's messages; a close box or stop signal asks to close
//   2. a changed client size resizes the renderer
//   3. the toolkit's frame: the screen at the renderer's size, the scale
//      read again as pixels per point, the clipboard chords and the typed
//      text ('`' and '~' kept: these windows have no console), pointer,
//      buttons and wheel
//   4. the frame function, which lays its UI out and says whether to go on
//   5. copied text to the clipboard, a clear to opaque black, the UI painted
//   6. with a capture file, once capture_is_due: the frame read back and
//      saved (a save that fails is fatal: "can't save {}: {}"), and the
//      loop ends without presenting
//   7. the present; after the first one the window is shown and raised
//   8. a sleep of 16 ms
// A failing renderer (create, resize, paint, read-back, present) ends the
// loop with its text; the caller makes it fatal.
// Entry points: WindowLook, FrameInput, FrameEnd, FrameFunction,
// WindowSession, launcher_frame_sleep.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/instant.hpp"
#include "platform/result.hpp"
#include "platform/sdl/window.hpp"
#include "platform/sdl/window_modes.hpp"
#include "render/renderer.hpp"
#include "ui/toolkit.hpp"

namespace varlo {

struct WindowLook {
    std::string title;
    std::uint32_t width = 0;   // the client area in logical pixels
    std::uint32_t height = 0;  // (96 DPI)
};

// The client area in pixels for a logical size at a display scale: each
// side truncated, a negative or not-a-number product giving 0, a too large
// one the largest 32-bit value.
std::pair<std::uint32_t, std::uint32_t> scaled_client_size(std::uint32_t width, std::uint32_t height, float scale);

// What a frame function gets besides the toolkit's frame.
struct FrameInput {
    Instant now;
    double seconds = 0.0;          // since the window's start instant
    bool close_requested = false;  // the close box, or SIGTERM/SIGINT
};

enum class FrameEnd : std::uint8_t { go_on, close };

// Lays the frame's UI out and does the frame's work; runs inside the
// toolkit's frame.
using FrameFunction = std::function<FrameEnd(ui::UiContext& ui, const FrameInput& input)>;

// The pause after every frame: about 60 frames a second at most.
inline constexpr std::chrono::milliseconds launcher_frame_sleep{16};

class WindowSession {
public:
    static Result<std::unique_ptr<WindowSession>> open(const WindowLook& look);

    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;
    ~WindowSession();

    Instant start() const { return start_; }
    ui::UiContext& ui() { return ui_; }
    // The window's outer rectangle as the client is placed at it.
    WindowRect outer_rect() const { return window_rect(window_); }
    const Window& window() const { return window_; }

    // Frames until the frame function closes the window or the capture is
    // saved. `capture_waiting` is read for the capture's rule only.
    Status run(const FrameFunction& frame, const std::optional<std::filesystem::path>& capture,
               const std::function<bool()>& capture_waiting);

private:
    WindowSession(Window window, Renderer renderer, ui::UiContext ui, Instant start);
    void begin_ui_frame(const WindowState& state, Instant now);
    Status paint();

    Window window_;
    Renderer renderer_;
    ui::UiContext ui_;
    Instant start_;
    Instant last_frame_;
    bool shown_ = false;
};

}  // namespace varlo
