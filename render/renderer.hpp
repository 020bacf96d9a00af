#pragma once

// The renderer of the program's one window: an OpenGL 4.5 core context, our
// own framebuffer (RGBA8 colour and 32-bit float depth) standing for the
// back buffer and depth views, the texture list, the floor, wall and sky
// images, and the GPU timer. Direct3D's conventions hold throughout: clip
// control puts row 0 at the top and depth at 0..1, so textures, fragment
// coordinates, viewports, scissors and captures all count rows from the top;
// end_frame blits the framebuffer flipped into the window and swaps.
//
// A frame: begin_frame (timer start, clears), the passes, capture_frame when
// asked, end_frame (timer end, present). Only the window's thread uses it.
// Entry points: Renderer::create, resize, check_fullscreen, set_fullscreen,
// begin_frame, end_frame, release_renderer; textures and captures in
// render/textures.hpp, the model preview in render/preview.hpp.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/result.hpp"
#include "platform/sdl/window.hpp"
#include "render/gpu_timer.hpp"
#include "render/images.hpp"
#include "render/decal_pass.hpp"
#include "render/line_pass.hpp"
#include "render/model_pass.hpp"
#include "render/post_pass.hpp"
#include "render/preview.hpp"
#include "render/sky_pass.hpp"
#include "render/ui_pass.hpp"
#include "render/world_pass.hpp"

namespace varlo {

class MipmapThread;

// An OpenGL context for the window (SDL_GLContext), made current, or SDL's text.
using GlContextMaker = std::function<Result<void*>(SDL_Window* window)>;

// SDL's own: a 4.5 core context.
Result<void*> make_gl_context(SDL_Window* window);

class Renderer {
public:
    // The window's drawable size; each side at least 1. A context that cannot
    // be made is tried once more; less than 4.5 core is refused.
    static Result<Renderer> create(const Window& window, std::uint32_t width, std::uint32_t height);
    static Result<Renderer> create(const Window& window, std::uint32_t width, std::uint32_t height,
                                   const GlContextMaker& make_context);

    Renderer(Renderer&& other) noexcept;
    Renderer& operator=(Renderer&& other) noexcept;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer();

    // A 0 (a minimised window) changes nothing. Otherwise the targets are
    // rebuilt at the new size; on failure they stay absent, the stored size
    // stays, and frames draw nothing until a later resize succeeds.
    Status resize(std::uint32_t width, std::uint32_t height);

    // True while exclusive fullscreen still holds; when it was lost the flag
    // clears and the targets are rebuilt.
    bool check_fullscreen();
    // True when applied; false would be a refusal for now, which SDL never
    // reports apart from errors; an error text otherwise.
    Result<bool> set_fullscreen(bool enable);

    void begin_frame(std::array<float, 4> clear_colour);
    Status end_frame();

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    bool tearing() const { return tearing_; }
    bool exclusive_fullscreen() const { return exclusive_fullscreen_; }
    bool has_targets() const { return targets_.has_value(); }
    const GpuTimer& gpu_timer() const { return gpu_timer_; }
    // The last finished frame's GPU time (gpu_busy_ms of the timer's and of
    // the wait for its completion), when the timer has one.
    std::optional<float> gpu_ms() const;
    // Time of this frame that is the GPU's, not the CPU's: how long
    // begin_frame waited for the previous frame's GPU work, and how long
    // this thread has been off its CPU since then (a driver that rasterises
    // while the frame is recorded holds it in its calls). 0 again after
    // end_frame.
    float waited_ms() const;
    // The GL names of our framebuffer, for passes and captures: 0 while absent.
    std::uint32_t framebuffer() const { return targets_ ? targets_->framebuffer : 0; }
    std::uint32_t colour_texture() const { return targets_ ? targets_->colour : 0; }
    std::uint32_t depth_texture() const { return targets_ ? targets_->depth : 0; }
    std::int32_t max_texture_size() const { return max_texture_size_; }

    // Uploads the image as the first level of a texture whose storage holds
    // its whole chain, and fills the levels below: on the mipmap thread when
    // it runs (render/gpu_mipmap_thread.hpp), else at once.
    Status fill_texture(std::uint32_t texture, const ImageView& image) const;
    // The texture's name once its chain is complete, waiting only while the
    // mipmap thread still has it: what a pass binds, and what goes before a
    // texture is deleted.
    std::uint32_t ready(std::uint32_t texture) const;

    // Texture list (indexed by TextureId), floor and wall slots, sky array:
    // GL texture names, 0 for an empty slot. Written by render/textures.hpp.
    std::vector<std::uint32_t> textures;
    std::uint32_t floor_texture = 0;
    std::uint32_t wall_texture = 0;
    std::uint32_t sky_faces = 0;
    float sky_inset = 0.0f;

    // The passes' GL objects, made with the renderer (the UI pass first).
    UiPipeline ui;
    WorldPipeline world;
    SkyPipeline sky;
    DecalPipeline decals;
    LinePipeline lines;
    ModelPipeline models;
    PostPipeline post;
    // The model preview's target: absent until the first render_preview.
    std::optional<PreviewTarget> preview;

    friend void release_renderer(Renderer& renderer);

private:
    struct Targets {
        std::uint32_t framebuffer = 0;
        std::uint32_t colour = 0;
        std::uint32_t depth = 0;
    };
    Renderer(SDL_Window* window, void* context, GpuTimer timer);
    Status create_target_views();
    Status create_passes();
    void release_targets();
    void wait_for_previous_frame();
    float off_cpu_ms() const;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::optional<Targets> targets_;
    GpuTimer gpu_timer_;
    std::uint32_t width_ = 1;
    std::uint32_t height_ = 1;
    std::int32_t max_texture_size_ = 0;
    bool tearing_ = false;
    bool exclusive_fullscreen_ = false;
    void* previous_frame_fence_ = nullptr;  // GLsync of the last presented frame
    std::chrono::steady_clock::time_point previous_frame_submitted_{};
    std::optional<float> previous_frame_completion_ms_;  // submission to completion, when waited for
    float waited_ms_ = 0;
    // When begin_frame let the frame start: the wall clock and this thread's
    // CPU clock (nanoseconds; below 0 outside a frame).
    std::chrono::steady_clock::time_point frame_wall_start_{};
    std::int64_t frame_cpu_start_ns_ = -1;
    std::unique_ptr<MipmapThread> mipmaps_;  // absent where the driver cannot share a context
};

// Leaves exclusive fullscreen, then releases every GL object and the
// context. Once; the destructor does it for a renderer not yet released.
void release_renderer(Renderer& renderer);

}  // namespace varlo
