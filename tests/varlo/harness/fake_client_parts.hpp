#pragma once

// Recording stand-ins for what the client reaches outside itself: a clock
// the test moves, a window whose input the test scripts, a renderer that
// notes every call and fails on demand, client play that lists the test's
// demo files.
// Each keeps what it saw for the test to read.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/loop_clock.hpp"
#include "varlo/seams/window_renderer.hpp"

namespace varlo::testing {

// Moves only when told to, or by the sleeps the loop asks for.
class FakeClock final : public LoopClock {
public:
    Instant now() override { return now_; }
    std::chrono::system_clock::time_point wall_now() override { return wall_; }
    void sleep_for(std::chrono::nanoseconds length) override {
        sleeps.push_back(length);
        now_ += length;
    }
    void pause() override {}

    void advance(std::chrono::nanoseconds length) { now_ += length; }

    std::vector<std::chrono::nanoseconds> sleeps;

private:
    Instant now_ = Instant{} + std::chrono::hours(1);
    std::chrono::system_clock::time_point wall_ =
        std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 50);
};

// A copy of one draw_scene call's inputs.
struct RecordedScene {
    Matrix4 view_proj{};
    bool vertex_light = false;
    std::vector<WorldMeshVertex> world_triangles;
    std::optional<TextureId> decal_texture;  // when a decal batch was passed
    std::vector<DecalVertex> decals;
    std::vector<LineSegment> lines;
    float line_width = 0;
    std::vector<ModelDraw> models;
    float outline_width = 0;
};

// What the fake window and renderer saw, shared with the test after the
// client took ownership of them.
struct FakeDisplayLog {
    std::deque<WindowState> input;   // handed out one per pump, then empty records
    std::vector<std::string> calls;  // "resize 800x600", "begin 0.1 0.12 0.16 1", "scene", "paint", "post", "capture", "present"
    std::vector<std::string> titles;
    int shows = 0;
    std::vector<bool> cursor_captures;
    std::set<std::uint32_t> visible_pids;
    std::pair<std::uint32_t, std::uint32_t> size{1280, 720};
    float dpi_scale = 1.0f;
    std::array<float, 4> clear_colour{};
    std::optional<float> gpu_ms;
    float gpu_wait_ms = 0;
    std::map<std::string, std::string> failures;  // call name -> error text
    // The display step's calls, apart from the frame's: "windowed x y w h",
    // "borderless", "client 1280x720", "mode 1280x960", "desktop mode",
    // "fullscreen on", "fullscreen off". "mode" and "fullscreen" in failures
    // refuse with the text.
    std::vector<std::string> window_calls;
    WindowRect rect{100, 50, 1282, 752};  // the outer rectangle
    WindowRect work_area{0, 0, 1920, 1080};
    std::int32_t frame_border = 1;        // on each side of the client area
    // Answers to "fullscreen on", first to last; then true.
    std::deque<bool> fullscreen_answers;
    bool exclusive = false;  // the swap chain's exclusive fullscreen
    std::optional<std::string> clipboard;
    bool clipboard_refuses = false;
    // What each render_preview call was given: the draws' vertex counts and
    // additive flags, the matrix and the clear colour.
    struct PreviewCall {
        Matrix4 view_proj{};
        std::vector<std::size_t> vertex_counts;
        std::vector<bool> additive;
        std::vector<bool> bright;
        std::array<float, 4> clear{};
    };
    std::vector<PreviewCall> previews;
    std::vector<std::size_t> uploaded_meshes;  // drawn vertex counts (indexes)
    std::size_t textures_made = 0;
    std::vector<CapturedFrame> added_textures;  // copies, by TextureId
    // The floor, wall and sky images in use (width, height); none while the
    // map has its own look. The sky's failure key is "sky".
    std::optional<std::pair<std::uint32_t, std::uint32_t>> floor_image;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> wall_image;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> sky_faces;
    SurfaceLook surface_look;
    std::optional<RecordedScene> last_scene;  // the latest draw_scene's
    // The frame's work as the clock sees it: begin_frame moves the clock on
    // by this much.
    FakeClock* clock = nullptr;
    std::chrono::nanoseconds frame_work{0};
};

class FakeWindow final : public ClientWindow {
public:
    explicit FakeWindow(FakeDisplayLog& log) : log_(log) {}
    WindowState pump_messages() override;
    void set_title(const std::string& title) override { log_.titles.push_back(title); }
    void show_and_raise() override { ++log_.shows; }
    void set_cursor_captured(bool captured) override { log_.cursor_captures.push_back(captured); }
    std::pair<std::uint32_t, std::uint32_t> client_size() override { return log_.size; }
    float dpi_scale() override { return log_.dpi_scale; }
    bool process_has_visible_window(std::uint32_t pid) override { return log_.visible_pids.contains(pid); }
    WindowRect window_rect() override { return log_.rect; }
    WindowRect centered_window_rect(std::int32_t client_width, std::int32_t client_height) override;
    void set_windowed_style(const WindowRect& outer) override;
    void set_borderless_fullscreen() override;
    void resize_client_centered(std::int32_t width, std::int32_t height) override;
    Result<DisplaySize> set_display_mode(std::optional<DisplaySize> request) override;
    bool set_clipboard_text(const std::string& text) override;
    std::optional<std::string> clipboard_text() override { return log_.clipboard; }

private:
    FakeDisplayLog& log_;
};

class FakeRenderer final : public ClientRenderer {
public:
    explicit FakeRenderer(FakeDisplayLog& log) : log_(log) {}
    Status resize(std::uint32_t width, std::uint32_t height) override;
    Result<TextureId> add_texture(const ImageView& image) override;
    Status upload_world(const WorldMesh& mesh, std::span<const std::vector<std::uint8_t>> lightmap_pages) override;
    Status set_floor_texture(const std::optional<ImageView>& image) override;
    Status set_wall_texture(const std::optional<ImageView>& image) override;
    Status upload_sky_faces(const std::optional<SkyFaces>& faces) override;
    void set_surface_look(const SurfaceLook& look) override { log_.surface_look = look; }
    void begin_frame(std::array<float, 4> clear_colour) override;
    Status draw_scene(const SceneInputs& scene) override;
    Status paint_ui(std::vector<UiClippedPrimitive>& primitives, UiTextureChanges& changes,
                    float pixels_per_point) override;
    Status draw_post() override;
    // The frame's size in the clear colour, opaque.
    Result<CapturedFrame> capture_frame() override;
    Status end_frame() override;
    std::pair<std::uint32_t, std::uint32_t> size() const override { return log_.size; }
    std::optional<float> gpu_ms() const override { return log_.gpu_ms; }
    float gpu_wait_ms() const override { return log_.gpu_wait_ms; }
    Result<bool> set_fullscreen(bool enable) override;
    bool check_fullscreen() override { return log_.exclusive; }
    Status render_preview(const Matrix4& view_proj, std::span<const ModelDraw> draws,
                          std::array<float, 4> clear_colour) override;

private:
    Status noted(const std::string& call, const std::string& shown);
    FakeDisplayLog& log_;
};

}  // namespace varlo::testing
