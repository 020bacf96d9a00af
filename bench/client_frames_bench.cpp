// The client's frames as the program runs them.
// - menu_frame_rate: the menu on the real window and renderer for 10 s of
//   wall time; "fps" should lie within 59..61 (run under tools/run_with_xvfb
//   with SDL_VIDEODRIVER=x11 and SDL_AUDIODRIVER=dummy).
// - skeleton_frame_cpu: one game frame of the loop's skeleton on the fake
//   window and renderer (no display needed): the loop's own cost.
// - handover_to_present: in the menu on the real window, the time from the
//   window's input being handed over to the frame's present returning, as
//   "p50_ms" and "p99_ms" (the cap sleeps after present, so input waits for
//   at most one frame's work, not the sleep).
#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/loop_clock.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/client_startup.hpp"
#include "varlo/main/frame_loop.hpp"

namespace {

using namespace varlo;
using Clock = std::chrono::steady_clock;

const GameCommandHandlers no_handlers;

// The test's own HOME, so the data folder is a fresh one.
struct FreshHome {
    // HOME has to be replaced before start_client runs, so each benchmark makes a FreshHome as its
    // first local.
    FreshHome() {
        environment.set("HOME", home.path().string());
        environment.unset("LOCALAPPDATA");
    }
    // Declared before environment, so it is built first, when the constructor needs its path, and
    // destroyed last, after the environment object is gone.
    testing::TempFolder home;
    testing::ScopedEnv environment;
};

// Argument 1: with the menu's glow (the post pass), 0: without.
void menu_frame_rate(benchmark::State& state) {
    FreshHome fresh;
    // Declared ahead of system and app, so the clock outlives both of them.
    SystemLoopClock clock;
    ClientSystem system = system_client(clock);
    std::vector<std::string> arguments{"--menu"};
    // Start-up receives the glow setting as a console-style argument: with range 0 the list
    // becomes --menu +set cl_menuglow 0, otherwise the setting is left as start-up finds it in the
    // fresh home.
    if (state.range(0) == 0) arguments.insert(arguments.end(), {"+set", "cl_menuglow", "0"});
    Result<std::unique_ptr<ClientApp>> app = start_client(system, arguments);
    if (!app) {
        state.SkipWithError(app.error().c_str());
        return;
    }
    // Shader compilation and the first present are not part of the rate.
    for (int i = 0; i < 30; ++i) (void)run_frame(**app, no_handlers);
    double fps = 0;
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        std::uint64_t frames = 0;
        // The time is checked only between frames, so the last frame may end a little after the 10
        // s mark.
        while (Clock::now() - begin < std::chrono::seconds(10)) {
            if (!run_frame(**app, no_handlers)) {
                state.SkipWithError("a renderer call failed");
                return;
            }
            ++frames;
        }
        // Divides by the time really elapsed, not by 10, because the last frame overruns: 601
        // frames in 10.02 s give 59.98, not 60.1.
        fps = static_cast<double>(frames) / std::chrono::duration<double>(Clock::now() - begin).count();
    }
    state.counters["fps"] = fps;
}
// One iteration is already a whole 10 s run, and fps keeps only the last iteration's figure, so
// the count is fixed at one.
BENCHMARK(menu_frame_rate)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

// The harness supplies the clock as well as the window and renderer, so game time moves only by
// the advance in the loop. The harness is declared before the app and so is destroyed after it.
void skeleton_frame_cpu(benchmark::State& state) {
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    if (!app) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : state) {
        // Each frame sees 4 ms of game time pass, as at 250 frames per second, however long the
        // frame really takes to compute.
        harness.clock.advance(std::chrono::milliseconds(4));
        benchmark::DoNotOptimize(run_frame(*app, no_handlers));
    }
}
BENCHMARK(skeleton_frame_cpu)->Unit(benchmark::kMicrosecond);

// Notes when the input was handed over and when present returned.
struct Stamps {
    // Overwritten each time TimedWindow pumps messages; TimedRenderer reads it when present
    // returns, so a latency counts from the latest pump before that present.
    Clock::time_point handed_over;
    // One entry for each end_frame call, in frame order, until percentile sorts a copy.
    std::vector<double> latencies_ms;
};

// Wraps the real window and forwards every call unchanged; only pump_messages does more, starting
// the measurement that TimedRenderer ends. Both wrappers must be given the same Stamps object, or
// the latencies would be counted from an unset time.
class TimedWindow final : public ClientWindow {
public:
    TimedWindow(std::unique_ptr<ClientWindow> inner, Stamps& stamps) : inner_(std::move(inner)), stamps_(stamps) {}
    WindowState pump_messages() override {
        WindowState state = inner_->pump_messages();
        // Taken after the inner pump returns, so the time spent collecting messages is not
        // counted, only what follows once the input is in the caller's hands.
        stamps_.handed_over = Clock::now();
        return state;
    }
    void set_title(const std::string& title) override { inner_->set_title(title); }
    void show_and_raise() override { inner_->show_and_raise(); }
    void set_cursor_captured(bool captured) override { inner_->set_cursor_captured(captured); }
    std::pair<std::uint32_t, std::uint32_t> client_size() override { return inner_->client_size(); }
    float dpi_scale() override { return inner_->dpi_scale(); }
    bool process_has_visible_window(std::uint32_t pid) override { return inner_->process_has_visible_window(pid); }
    WindowRect window_rect() override { return inner_->window_rect(); }
    WindowRect centered_window_rect(std::int32_t width, std::int32_t height) override {
        return inner_->centered_window_rect(width, height);
    }
    void set_windowed_style(const WindowRect& outer) override { inner_->set_windowed_style(outer); }
    void set_borderless_fullscreen() override { inner_->set_borderless_fullscreen(); }
    void resize_client_centered(std::int32_t width, std::int32_t height) override {
        inner_->resize_client_centered(width, height);
    }
    Result<DisplaySize> set_display_mode(std::optional<DisplaySize> request) override {
        return inner_->set_display_mode(request);
    }
    bool set_clipboard_text(const std::string& text) override { return inner_->set_clipboard_text(text); }
    std::optional<std::string> clipboard_text() override { return inner_->clipboard_text(); }
    // The renderer factory in handover_to_present needs the wrapped window, since
    // create_game_renderer is to be given the real one and not this wrapper.
    ClientWindow& inner() { return *inner_; }

private:
    std::unique_ptr<ClientWindow> inner_;
    // Not owned: the Stamps object must outlive the window.
    Stamps& stamps_;
};

// The renderer's half of the measurement: it forwards every call and adds a latency in end_frame,
// the call that presents.
class TimedRenderer final : public ClientRenderer {
public:
    TimedRenderer(std::unique_ptr<ClientRenderer> inner, Stamps& stamps) : inner_(std::move(inner)), stamps_(stamps) {}
    Status resize(std::uint32_t width, std::uint32_t height) override { return inner_->resize(width, height); }
    Result<TextureId> add_texture(const ImageView& image) override { return inner_->add_texture(image); }
    Status upload_world(const WorldMesh& mesh, std::span<const std::vector<std::uint8_t>> pages) override {
        return inner_->upload_world(mesh, pages);
    }
    Status set_floor_texture(const std::optional<ImageView>& image) override {
        return inner_->set_floor_texture(image);
    }
    Status set_wall_texture(const std::optional<ImageView>& image) override { return inner_->set_wall_texture(image); }
    Status upload_sky_faces(const std::optional<SkyFaces>& faces) override { return inner_->upload_sky_faces(faces); }
    void set_surface_look(const SurfaceLook& look) override { inner_->set_surface_look(look); }
    void begin_frame(std::array<float, 4> colour) override { inner_->begin_frame(colour); }
    Status draw_scene(const SceneInputs& scene) override { return inner_->draw_scene(scene); }
    Status paint_ui(std::vector<UiClippedPrimitive>& primitives, UiTextureChanges& changes, float ppp) override {
        return inner_->paint_ui(primitives, changes, ppp);
    }
    Status draw_post() override { return inner_->draw_post(); }
    Result<CapturedFrame> capture_frame() override { return inner_->capture_frame(); }
    Status end_frame() override {
        // The status is kept rather than returned at once, so that the clock is read after present
        // has returned. A failed present adds a latency too, and its status still reaches the
        // caller.
        Status presented = inner_->end_frame();
        stamps_.latencies_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - stamps_.handed_over).count());
        return presented;
    }
    std::pair<std::uint32_t, std::uint32_t> size() const override { return inner_->size(); }
    std::optional<float> gpu_ms() const override { return inner_->gpu_ms(); }
    float gpu_wait_ms() const override { return inner_->gpu_wait_ms(); }
    Result<bool> set_fullscreen(bool enable) override { return inner_->set_fullscreen(enable); }
    bool check_fullscreen() override { return inner_->check_fullscreen(); }
    Status render_preview(const Matrix4& view_proj, std::span<const ModelDraw> draws,
                          std::array<float, 4> clear) override {
        return inner_->render_preview(view_proj, draws, clear);
    }

private:
    std::unique_ptr<ClientRenderer> inner_;
    Stamps& stamps_;
};

// Takes the values by copy, so sorting leaves the caller's list in frame order for the next call.
// The fraction must lie within 0..1, or the index would leave the list.
double percentile(std::vector<double> values, double fraction) {
    // Without this, size() - 1 would wrap around on an empty list and the index would be far out
    // of range.
    if (values.empty()) return 0;
    std::ranges::sort(values);
    // Rounds down to a real sample instead of interpolating: of 600 values, 0.5 gives 299.5 and so
    // index 299, and 0.99 gives 593.01 and so index 593.
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

void handover_to_present(benchmark::State& state) {
    FreshHome fresh;
    SystemLoopClock clock;
    // Both wrappers keep a reference to this, so it is declared before system and app and is
    // destroyed after them.
    Stamps stamps;
    ClientSystem system = system_client(clock);
    // The factories are replaced before start_client, which builds the app from this system; the
    // wrappers then sit between the frame loop and the real window and renderer.
    system.create_window = [&stamps]() -> Result<std::unique_ptr<ClientWindow>> {
        Result<std::unique_ptr<ClientWindow>> window = create_game_window();
        if (!window) return failure(window.error());
        return std::make_unique<TimedWindow>(std::move(*window), stamps);
    };
    system.create_renderer = [&stamps](ClientWindow& window) -> Result<std::unique_ptr<ClientRenderer>> {
        // The cast is unchecked and relies on the window being the one made by create_window
        // above. Changing that factory to return another type would make this undefined behaviour.
        Result<std::unique_ptr<ClientRenderer>> renderer =
            create_game_renderer(static_cast<TimedWindow&>(window).inner());
        if (!renderer) return failure(renderer.error());
        return std::make_unique<TimedRenderer>(std::move(*renderer), stamps);
    };
    std::vector<std::string> arguments{"--menu"};
    if (state.range(0) == 0) arguments.insert(arguments.end(), {"+set", "cl_menuglow", "0"});
    Result<std::unique_ptr<ClientApp>> app = start_client(system, arguments);
    if (!app) {
        state.SkipWithError(app.error().c_str());
        return;
    }
    // Warm-up frames, as in menu_frame_rate, so that start-up work does not land in the measured
    // ones.
    for (int i = 0; i < 30; ++i) (void)run_frame(**app, no_handlers);
    // The warm-up frames went through the timed wrappers too; without this their latencies would
    // be mixed into the percentiles.
    stamps.latencies_ms.clear();
    // The benchmark's own time covers the whole frame, including the cap's sleep after present, so
    // the latency has to be read from the two counters instead.
    for (auto _ : state) (void)run_frame(**app, no_handlers);
    state.counters["p50_ms"] = percentile(stamps.latencies_ms, 0.5);
    // With 600 samples only the six slowest lie above this index, so a few slow frames are enough
    // to move it.
    state.counters["p99_ms"] = percentile(stamps.latencies_ms, 0.99);
}
// Argument 1: with the menu's glow, 0: without.
BENCHMARK(handover_to_present)->Arg(1)->Arg(0)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
