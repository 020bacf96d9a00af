#pragma once

// Recording stand-ins for what the client reaches outside itself: a clock
// the test moves, a window whose input the test scripts, a renderer that
// notes every call and fails on demand, client play that lists no demos.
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
#include "varlo/seams/client_play.hpp"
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
    std::map<std::string, std::string> failures;  // call name -> error text
    std::vector<std::size_t> uploaded_meshes;     // vertex counts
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

private:
    FakeDisplayLog& log_;
};

class FakeRenderer final : public ClientRenderer {
public:
    explicit FakeRenderer(FakeDisplayLog& log) : log_(log) {}
    Status resize(std::uint32_t width, std::uint32_t height) override;
    Result<TextureId> add_texture(const ImageView& image) override;
    Status upload_world(std::span<const WorldMeshVertex> mesh,
                        std::span<const std::vector<std::uint8_t>> lightmap_pages) override;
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

private:
    Status noted(const std::string& call, const std::string& shown);
    FakeDisplayLog& log_;
};

// Lists no demos.
class FakeClientPlay final : public ClientPlay {
public:
    DemoListing new_demo_listing() override { return {}; }
};

}  // namespace varlo::testing
