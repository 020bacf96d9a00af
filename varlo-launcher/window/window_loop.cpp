/*
 * Opens a window with its renderer and toolkit context, and runs frames in it until one ends the
 * run. Each pass takes the window's messages, resizes the renderer if needed, passes the input to
 * the toolkit, calls the frame function and paints; then it either saves a capture and returns, or
 * presents and sleeps. The instant taken at opening is the zero for the seconds each frame
 * receives.
 */
#include "varlo-launcher/window/window_loop.hpp"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "platform/stop_signals.hpp"
#include "render/png_file.hpp"
#include "render/textures.hpp"
#include "render/ui_pass.hpp"
#include "ui/fonts.hpp"
#include "ui/input_events.hpp"
#include "varlo-launcher/fatal_error.hpp"
#include "varlo-launcher/window/capture_rule.hpp"

namespace varlo {

// A size of 900 by 540 at scale 1.5 becomes 1350 by 810. The product is taken as a double and then
// brought into the 32-bit range.
std::pair<std::uint32_t, std::uint32_t> scaled_client_size(std::uint32_t width, std::uint32_t height, float scale) {
    const auto side = [&](std::uint32_t logical) {
        return saturating_cast<std::uint32_t>(static_cast<double>(logical) * static_cast<double>(scale));
    };
    return {side(width), side(height)};
}

Result<std::unique_ptr<WindowSession>> WindowSession::open(const WindowLook& look) {
    // The window is first made 1 by 1, because the scale is read from the window itself and the
    // real size depends on that scale.
    Result<Window> window = create_window(1, 1);
    if (!window) return failure(window.error());
    set_window_title(*window, look.title);
    const auto [width, height] = scaled_client_size(look.width, look.height, dpi_scale(*window));
    // Sides above INT32_MAX are capped, as they would turn negative in the signed type.
    const auto signed_side = [](std::uint32_t side) {
        return static_cast<std::int32_t>(std::min<std::uint32_t>(side, INT32_MAX));
    };
    set_windowed_style(*window, centered_window_rect(*window, signed_side(width), signed_side(height)));
    // The renderer takes the size the window really offers, not the one asked for, and at least
    // one pixel a side.
    const auto [drawn_width, drawn_height] = drawable_size(*window);
    Result<Renderer> renderer = Renderer::create(*window, std::max(drawn_width, 1u), std::max(drawn_height, 1u));
    if (!renderer) return failure(renderer.error());
    if (Status caught = catch_stop_signals(); !caught) return failure(caught.error());
    ui::UiContext context = ui::UiContext::create();
    ui::install_fonts(context, std::nullopt);
    return std::unique_ptr<WindowSession>(
        new WindowSession(std::move(*window), std::move(*renderer), std::move(context), Clock::now()));
}

// The last frame's instant begins at the start, so the first frame's time step runs from the
// opening.
WindowSession::WindowSession(Window window, Renderer renderer, ui::UiContext ui, Instant start)
    : window_(std::move(window)),
      renderer_(std::move(renderer)),
      ui_(std::move(ui)),
      start_(start),
      last_frame_(start) {}

// The renderer goes before the window it draws into.
WindowSession::~WindowSession() { release_renderer(renderer_); }

// Clipboard keys go into the event list ahead of the typed text.
void WindowSession::begin_ui_frame(const WindowState& state, Instant now) {
    const float pixels_per_point = dpi_scale(window_);
    std::vector<ui::InputEvent> events;
    for (const KeyEvent& key : state.keys) {
        if (std::optional<ui::InputEvent> event = ui::clipboard_key_event(key)) events.push_back(std::move(*event));
    }
    ui::typed_text_events(events, state, pixels_per_point, ui::ConsoleKeyText::kept);
    // The toolkit refuses a frame of no time.
    const float since_last = std::max(static_cast<float>(seconds_between(last_frame_, now)), 1e-4f);
    // Stored only after the step has been computed; set earlier, every step would shrink to the
    // 0.0001 s minimum.
    last_frame_ = now;
    ui_.begin_frame(events, renderer_.width(), renderer_.height(), pixels_per_point, since_last);
}

// Ends the toolkit's frame and draws its output, so it must follow begin_ui_frame and the frame
// function. Presenting is left to run, which can then read the frame for a capture first.
Status WindowSession::paint() {
    ui::UiFrameOutput output = ui_.end_frame();
    ui::copy_ui_output_text(output.commands);
    renderer_.begin_frame({0.0f, 0.0f, 0.0f, 1.0f});
    if (Status painted = paint_ui(renderer_, output.primitives, output.textures, output.pixels_per_point); !painted)
        return painted;
    // No post pass here: the top layer is painted straight after.
    if (!output.unglowed_primitives.empty()) {
        // The first paint was already given this frame's texture changes, so the second gets an
        // empty set.
        UiTextureChanges none;
        if (Status painted = paint_ui(renderer_, output.unglowed_primitives, none, output.pixels_per_point); !painted)
            return painted;
    }
    return {};
}

Status WindowSession::run(const FrameFunction& frame, const std::optional<std::filesystem::path>& capture,
                          const std::function<bool()>& capture_waiting) {
    for (;;) {
        const WindowState state = pump_window_messages(window_);
        const Instant now = Clock::now();
        if (state.resized) {
            if (Status resized = renderer_.resize(state.resized->first, state.resized->second); !resized)
                return resized;
        }
        // Comes after the resize, because it gives the toolkit the renderer's width and height.
        begin_ui_frame(state, now);
        const FrameInput input{
            .now = now,
            .seconds = seconds_between(start_, now),
            .close_requested = state.quit || stop_signal_received().has_value(),
        };
        if (frame(ui_, input) == FrameEnd::close) {
            // The toolkit's frame is still open here, so it is ended even though its output is
            // dropped and nothing is painted.
            ui_.end_frame();
            return {};
        }
        if (Status painted = paint(); !painted) return painted;
        // Without a capture path the rule isn't asked at all. A capture that is due is read before
        // the frame is presented, and the run then ends without presenting it.
        if (capture && capture_is_due(input.seconds, capture_waiting())) {
            Result<CapturedFrame> taken = capture_frame(renderer_);
            if (!taken) return failure(taken.error());
            // A picture that can't be written goes to fatal_error, while a frame that can't be
            // read back is returned as a failure.
            if (Status saved = save_capture_png(*capture, taken->width, taken->height, taken->rgba); !saved)
                fatal_error(fmt::format("can't save {}: {}", capture->string(), saved.error()));
            return {};
        }
        if (Status presented = renderer_.end_frame(); !presented) return presented;
        // The window is shown once, after its first frame has been presented, so that there is
        // content to show.
        if (!shown_) {
            show_window(window_);
            shown_ = true;
        }
        std::this_thread::sleep_for(launcher_frame_sleep);
    }
}

}  // namespace varlo
