/*
 * Puts the SDL window and the GPU renderer behind the ClientWindow and ClientRenderer interfaces.
 * The two adapter classes each own one platform object and pass their calls straight on to it or
 * to free functions that take it, so apart from that object they keep no state. Creation has a
 * fixed order: create_game_window makes the window, and create_game_renderer then takes that same
 * window, reads its drawable size and builds the renderer on it. Failures come back as error texts
 * with the failed step put in front.
 */
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/sdl/clipboard.hpp"
#include "platform/sdl/display_mode.hpp"
#include "platform/sdl/window.hpp"
#include "platform/sdl/window_modes.hpp"
#include "render/post_pass.hpp"
#include "render/preview.hpp"
#include "render/renderer.hpp"
#include "render/scene.hpp"
#include "render/textures.hpp"
#include "varlo/seams/window_renderer.hpp"

namespace varlo {

namespace {

// The size asked for at creation only. Later code asks client_size, because the drawable size in
// pixels can differ from this on a scaled display or after a resize.
inline constexpr std::uint32_t game_window_width = 1280;
inline constexpr std::uint32_t game_window_height = 720;

// Owns the Window by value, so the window lives as long as this object. The class stays inside
// this file's unnamed namespace, and callers hold it as a ClientWindow.
class SdlGameWindow final : public ClientWindow {
public:
    explicit SdlGameWindow(Window window) : window_(std::move(window)) {}

    WindowState pump_messages() override { return pump_window_messages(window_); }
    void set_title(const std::string& title) override { set_window_title(window_, title); }
    void show_and_raise() override { show_window(window_); }
    // The varlo:: prefix is needed wherever a method shares its name with the free function it
    // calls. Without it the name lookup stops at the member, which takes other arguments, and the
    // call does not compile or calls itself.
    void set_cursor_captured(bool captured) override { varlo::set_cursor_captured(window_, captured); }
    std::pair<std::uint32_t, std::uint32_t> client_size() override { return drawable_size(window_); }
    float dpi_scale() override { return varlo::dpi_scale(window_); }
    bool process_has_visible_window(std::uint32_t pid) override { return varlo::process_has_visible_window(pid); }
    WindowRect window_rect() override { return varlo::window_rect(window_); }
    WindowRect centered_window_rect(std::int32_t client_width, std::int32_t client_height) override {
        return varlo::centered_window_rect(window_, client_width, client_height);
    }
    void set_windowed_style(const WindowRect& outer) override { varlo::set_windowed_style(window_, outer); }
    void set_borderless_fullscreen() override { varlo::set_borderless_fullscreen(window_); }
    void resize_client_centered(std::int32_t width, std::int32_t height) override {
        varlo::resize_client_centered(window_, width, height);
    }
    Result<DisplaySize> set_display_mode(std::optional<DisplaySize> request) override {
        return varlo::set_display_mode(window_, request);
    }
    bool set_clipboard_text(const std::string& text) override { return varlo::set_clipboard_text(text); }
    std::optional<std::string> clipboard_text() override { return get_clipboard_text(); }

    // Not part of ClientWindow: create_game_renderer uses it to reach the platform window behind
    // the interface.
    Window& window() { return window_; }

private:
    Window window_;
};

class GpuGameRenderer final : public ClientRenderer {
public:
    explicit GpuGameRenderer(Renderer renderer) : renderer_(std::move(renderer)) {}

    Status resize(std::uint32_t width, std::uint32_t height) override { return renderer_.resize(width, height); }
    Result<TextureId> add_texture(const ImageView& image) override { return varlo::add_texture(renderer_, image); }
    Status upload_world(const WorldMesh& mesh, std::span<const std::vector<std::uint8_t>> lightmap_pages) override {
        return varlo::upload_world(renderer_, mesh, lightmap_pages);
    }
    Status set_floor_texture(const std::optional<ImageView>& image) override {
        return varlo::set_floor_texture(renderer_, image);
    }
    Status set_wall_texture(const std::optional<ImageView>& image) override {
        return varlo::set_wall_texture(renderer_, image);
    }
    Status upload_sky_faces(const std::optional<SkyFaces>& faces) override {
        return varlo::upload_sky_faces(renderer_, faces);
    }
    // Writes four values into the renderer's state and makes no call that could fail, hence no
    // Status. The one texture_scale serves floor and walls alike, while the sky's tint is kept
    // apart from the world's.
    void set_surface_look(const SurfaceLook& look) override {
        renderer_.world.texture_scale = look.texture_scale;
        renderer_.world.floor_tint = look.floor_tint;
        renderer_.world.wall_tint = look.wall_tint;
        renderer_.sky.tint = look.sky_tint;
    }
    void begin_frame(std::array<float, 4> clear_colour) override { renderer_.begin_frame(clear_colour); }
    Status draw_scene(const SceneInputs& scene) override { return varlo::draw_scene(renderer_, scene); }
    Status paint_ui(std::vector<UiClippedPrimitive>& primitives, UiTextureChanges& changes,
                    float pixels_per_point) override {
        return varlo::paint_ui(renderer_, primitives, changes, pixels_per_point);
    }
    Status draw_post() override { return varlo::draw_post(renderer_); }
    Result<CapturedFrame> capture_frame() override { return varlo::capture_frame(renderer_); }
    Status end_frame() override { return renderer_.end_frame(); }
    // The renderer's own size, not the window's: after the window changes, the two can differ
    // until resize is called.
    std::pair<std::uint32_t, std::uint32_t> size() const override { return {renderer_.width(), renderer_.height()}; }
    std::optional<float> gpu_ms() const override { return renderer_.gpu_ms(); }
    float gpu_wait_ms() const override { return renderer_.waited_ms(); }
    Result<bool> set_fullscreen(bool enable) override { return renderer_.set_fullscreen(enable); }
    bool check_fullscreen() override { return renderer_.check_fullscreen(); }
    Status render_preview(const Matrix4& view_proj, std::span<const ModelDraw> draws,
                          std::array<float, 4> clear_colour) override {
        return varlo::render_preview(renderer_, view_proj, draws, clear_colour);
    }

private:
    Renderer renderer_;
};

}  // namespace

Result<std::unique_ptr<ClientWindow>> create_game_window() {
    Result<Window> window = create_window(game_window_width, game_window_height);
    if (!window) return failure("create the window: " + window.error());
    return std::make_unique<SdlGameWindow>(std::move(*window));
}

Result<std::unique_ptr<ClientRenderer>> create_game_renderer(ClientWindow& window) {
    // Only a window from create_game_window fits here. Any other ClientWindow, a test's fake for
    // example, makes this reference cast throw std::bad_cast instead of returning a failure.
    SdlGameWindow& game_window = dynamic_cast<SdlGameWindow&>(window);
    const auto [width, height] = game_window.client_size();
    // A window without area would ask for targets of zero size, so each side is raised to at least
    // 1: 0 x 720 becomes 1 x 720, and 1280 x 720 stays as it is.
    Result<Renderer> renderer = Renderer::create(game_window.window(), std::max(width, 1u), std::max(height, 1u));
    if (!renderer) return failure("create the renderer: " + renderer.error());
    return std::make_unique<GpuGameRenderer>(std::move(*renderer));
}

}  // namespace varlo
