#pragma once

// What the client's main loop uses of the window and the renderer, behind
// two narrow interfaces, so that whole frames run in tests against
// recording fakes while the program runs on SDL and the GPU. Entry points:
// ClientWindow, ClientRenderer, create_game_window, create_game_renderer.
// The window's shapes, the display mode and exclusive fullscreen are the
// display step's (varlo/view/display_step.hpp); the clipboard the config
// commands'; render_preview the model preview's.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.hpp"
#include "platform/sdl/display_mode.hpp"
#include "platform/sdl/window_modes.hpp"
#include "platform/sdl/window_state.hpp"
#include "render/images.hpp"
#include "render/model_pass.hpp"
#include "render/scene.hpp"
#include "render/shader_constants.hpp"
#include "render/textures.hpp"
#include "render/ui_pass.hpp"
#include "render/world_mesh.hpp"

namespace varlo {

// The game window: its messages, title, visibility and cursor.
class ClientWindow {
public:
    virtual ~ClientWindow() = default;
    // Every waiting message taken in; the collected input handed over and a
    // fresh record started. Never waits.
    virtual WindowState pump_messages() = 0;
    virtual void set_title(const std::string& title) = 0;
    // Shows the window and brings it to the front.
    virtual void show_and_raise() = 0;
    virtual void set_cursor_captured(bool captured) = 0;
    // The client area's size in pixels.
    virtual std::pair<std::uint32_t, std::uint32_t> client_size() = 0;
    // The UI's pixels per point: the display's DPI over 96.
    virtual float dpi_scale() = 0;
    // Whether another process shows a window of its own.
    virtual bool process_has_visible_window(std::uint32_t pid) = 0;

    // The outer rectangle, and the one a client area of that size would
    // have centred in the work area (platform/sdl/window_modes.hpp).
    virtual WindowRect window_rect() = 0;
    virtual WindowRect centered_window_rect(std::int32_t client_width, std::int32_t client_height) = 0;
    virtual void set_windowed_style(const WindowRect& outer) = 0;
    virtual void set_borderless_fullscreen() = 0;
    // The client area's new size, the window keeping its centre.
    virtual void resize_client_centered(std::int32_t width, std::int32_t height) = 0;
    // The mode exclusive fullscreen takes: the one nearest the size, or the
    // desktop's for none (platform/sdl/display_mode.hpp).
    virtual Result<DisplaySize> set_display_mode(std::optional<DisplaySize> request) = 0;
    // False when the clipboard refused the text.
    virtual bool set_clipboard_text(const std::string& text) = 0;
    // None when the clipboard holds no text.
    virtual std::optional<std::string> clipboard_text() = 0;
};

// How the map's floors, walls and sky are tinted, and how many world units
// one repeat of the floor and wall images covers.
struct SurfaceLook {
    float texture_scale = 128;
    std::array<float, 3> floor_tint{1, 1, 1};
    std::array<float, 3> wall_tint{1, 1, 1};
    std::array<float, 3> sky_tint{1, 1, 1};
    friend bool operator==(const SurfaceLook&, const SurfaceLook&) = default;
};

// The renderer of the game window. A failing call (an error text) ends the
// client with "Error: ".
class ClientRenderer {
public:
    virtual ~ClientRenderer() = default;
    virtual Status resize(std::uint32_t width, std::uint32_t height) = 0;
    // Appends a texture made of the image to the renderer's list.
    virtual Result<TextureId> add_texture(const ImageView& image) = 0;
    virtual Status upload_world(const WorldMesh& mesh, std::span<const std::vector<std::uint8_t>> lightmap_pages) = 0;
    // The player's floor and wall images and sky faces; none gives the map
    // its own look (no sky). A failure keeps what was there.
    virtual Status set_floor_texture(const std::optional<ImageView>& image) = 0;
    virtual Status set_wall_texture(const std::optional<ImageView>& image) = 0;
    virtual Status upload_sky_faces(const std::optional<SkyFaces>& faces) = 0;
    virtual void set_surface_look(const SurfaceLook& look) = 0;
    // Clears the frame to the colour and starts its GPU timing.
    virtual void begin_frame(std::array<float, 4> clear_colour) = 0;
    // The frame's three-dimensional view, drawn over the cleared frame.
    virtual Status draw_scene(const SceneInputs& scene) = 0;
    // The frame's UI meshes and texture changes, both emptied.
    virtual Status paint_ui(std::vector<UiClippedPrimitive>& primitives, UiTextureChanges& changes,
                            float pixels_per_point) = 0;
    virtual Status draw_post() = 0;
    virtual Result<CapturedFrame> capture_frame() = 0;
    // Ends the frame's timing and presents.
    virtual Status end_frame() = 0;
    // The back buffer's width and height.
    virtual std::pair<std::uint32_t, std::uint32_t> size() const = 0;
    // The GPU time of the last finished frame, when one is known.
    virtual std::optional<float> gpu_ms() const = 0;
    // How long this frame waited for the previous frame's GPU work.
    virtual float gpu_wait_ms() const = 0;

    // Enters or leaves exclusive fullscreen: true when done, false when the
    // system cannot do it at the moment, an error text when it refuses.
    virtual Result<bool> set_fullscreen(bool enable) = 0;
    // Whether exclusive fullscreen is still held.
    virtual bool check_fullscreen() = 0;
    // Clears the 256 x 256 preview target to the colour and draws the list
    // into it. Unlike the frame's other calls, a failure ends nothing.
    virtual Status render_preview(const Matrix4& view_proj, std::span<const ModelDraw> draws,
                                  std::array<float, 4> clear_colour) = 0;
};

// A hidden 1280 x 720 window titled "varlo"; SDL's text on failure.
Result<std::unique_ptr<ClientWindow>> create_game_window();

// The whole renderer for the window made by create_game_window: the device
// (tried twice), the seven pipelines in order, the GPU timer and the
// targets; what was made is released on failure.
Result<std::unique_ptr<ClientRenderer>> create_game_renderer(ClientWindow& window);

}  // namespace varlo
