/*
 * Owns the OpenGL context of one window and everything drawn through it, from creation to release.
 * create makes the context, checks it, then builds the off-screen targets and the passes. A frame
 * runs from begin_frame, which waits for the previous frame's fence and clears the targets,
 * through the passes' draws to end_frame, which blits to the window, swaps and sets the next
 * fence. A non-null context_ marks a live renderer: moves hand it over, and release_renderer
 * clears it, so release happens once. All of this needs the context current on the calling thread.
 */
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "platform/fatal.hpp"
#include "render/frame_timing.hpp"
#include "render/gpu_errors.hpp"
#include "render/gpu_mipmap_thread.hpp"
#include "render/gpu_target.hpp"
#include "render/renderer.hpp"

namespace varlo {

namespace {

// How long end_frame waits for the previous frame's GPU work at most; a
// frame that takes longer is presented anyway rather than hanging the loop.
constexpr GLuint64 fence_wait_ns = 2'000'000'000;

// CPU time of the calling thread only, so time spent blocked or descheduled does not count.
// off_cpu_ms subtracts it from wall time to find that gap.
std::int64_t thread_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::string gl_string(GLenum name) {
    const auto* text = glGetString(name);
    // glGetString gives null when it fails, and a std::string must not be built from null.
    return text == nullptr ? std::string("(none)") : std::string(reinterpret_cast<const char*>(text));
}

}  // namespace

Result<void*> make_gl_context(SDL_Window* window) {
    // The attributes apply to the next context SDL makes, so they have to be set before
    // SDL_GL_CreateContext. That call also makes the new context current, which the GL queries in
    // create depend on.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // depth lives in our own framebuffer
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) return failure(fmt::format("cannot make an OpenGL context: {}", SDL_GetError()));
    return context;
}

// Takes over the context: from here on the destructor or release_renderer deletes it. Targets and
// passes are still absent, and create adds them.
Renderer::Renderer(SDL_Window* window, void* context, GpuTimer timer)
    : window_(window), context_(context), gpu_timer_(std::move(timer)) {}

Result<Renderer> Renderer::create(const Window& window, std::uint32_t width, std::uint32_t height) {
    return create(window, width, height, make_gl_context);
}

// Each failure after the context exists must give it back. Before the Renderer object is built
// that is a direct SDL_GL_DeleteContext; afterwards release_renderer does it, together with
// whatever was already made, and leaves context_ null so the destructor has nothing left to do.
Result<Renderer> Renderer::create(const Window& window, std::uint32_t width, std::uint32_t height,
                                  const GlContextMaker& make_context) {
    // A zero size would ask for an empty framebuffer, so both sides are at least one pixel.
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    SDL_Window* handle = window.handle();
    Result<void*> context = make_context(handle);
    if (!context) context = make_context(handle);  // the first failure is dropped
    if (!context) return failure(context.error());
    if (*context == nullptr) fatal("the GL context maker gave no context");

    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // epoxy gives the version as major times ten plus minor, so 45 is 4.5. The profile bit is
    // checked as well, because a new enough context may still be a compatibility one.
    if (epoxy_gl_version() < 45 || (profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0) {
        std::string text = fmt::format("OpenGL 4.5 core is needed, but the driver gives \"{}\"", gl_string(GL_VERSION));
        SDL_GL_DeleteContext(*context);
        return failure(std::move(text));
    }
    // No vertical sync. Some drivers (Xvfb's GLX) refuse the call while the
    // interval already is 0, so its answer only says whether tearing is ours.
    const bool tearing = SDL_GL_SetSwapInterval(0) == 0;
    // Direct3D's clip space: the first row is the top, depth runs 0..1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);

    Result<GpuTimer> timer = GpuTimer::create();
    if (!timer) {
        SDL_GL_DeleteContext(*context);
        return failure(timer.error());
    }
    Renderer renderer(handle, *context, std::move(*timer));
    renderer.width_ = width;
    renderer.height_ = height;
    renderer.tearing_ = tearing;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &renderer.max_texture_size_);
    if (Status made = renderer.create_target_views(); !made) {
        release_renderer(renderer);
        return failure(made.error());
    }
    if (Status made = renderer.create_passes(); !made) {
        release_renderer(renderer);
        return failure(made.error());
    }
    // Without a shared context the chains are made on this thread.
    if (Result<std::unique_ptr<MipmapThread>> mipmaps = MipmapThread::start(handle, *context)) {
        renderer.mipmaps_ = std::move(*mipmaps);
    }
    return renderer;
}

// Builds the pipelines one by one and stops at the first failure. Each is stored in its member as
// soon as it is made, so after a failure release_renderer finds the earlier ones and frees them,
// while the later ones are still empty.
Status Renderer::create_passes() {
    Result<UiPipeline> made_ui = create_ui_pipeline();
    if (!made_ui) return failure(made_ui.error());
    ui = std::move(*made_ui);
    Result<WorldPipeline> made_world = create_world_pipeline();
    if (!made_world) return failure(made_world.error());
    world = *made_world;
    Result<SkyPipeline> made_sky = create_sky_pipeline();
    if (!made_sky) return failure(made_sky.error());
    sky = *made_sky;
    Result<DecalPipeline> made_decals = create_decal_pipeline();
    if (!made_decals) return failure(made_decals.error());
    decals = *made_decals;
    Result<LinePipeline> made_lines = create_line_pipeline();
    if (!made_lines) return failure(made_lines.error());
    lines = std::move(*made_lines);
    Result<ModelPipeline> made_models = create_model_pipeline();
    if (!made_models) return failure(made_models.error());
    models = *made_models;
    Result<PostPipeline> made_post = create_post_pipeline();
    if (!made_post) return failure(made_post.error());
    post = *made_post;
    return {};
}

// GL names are plain integers, so a copied name would be deleted twice. Each owning member is
// therefore emptied in the source, and its null context_ keeps its destructor from releasing
// anything. Sizes, flags and times own nothing and are just copied. A new member has to be added
// here and in the move assignment.
Renderer::Renderer(Renderer&& other) noexcept
    : textures(std::move(other.textures)),
      floor_texture(std::exchange(other.floor_texture, 0)),
      wall_texture(std::exchange(other.wall_texture, 0)),
      sky_faces(std::exchange(other.sky_faces, 0)),
      sky_inset(other.sky_inset),
      ui(std::exchange(other.ui, UiPipeline{})),
      world(std::exchange(other.world, WorldPipeline{})),
      sky(std::exchange(other.sky, SkyPipeline{})),
      decals(std::exchange(other.decals, DecalPipeline{})),
      lines(std::exchange(other.lines, LinePipeline{})),
      models(std::exchange(other.models, ModelPipeline{})),
      post(std::exchange(other.post, PostPipeline{})),
      preview(std::exchange(other.preview, std::nullopt)),
      window_(other.window_),
      context_(std::exchange(other.context_, nullptr)),
      targets_(std::exchange(other.targets_, std::nullopt)),
      gpu_timer_(std::move(other.gpu_timer_)),
      width_(other.width_),
      height_(other.height_),
      max_texture_size_(other.max_texture_size_),
      tearing_(other.tearing_),
      exclusive_fullscreen_(other.exclusive_fullscreen_),
      previous_frame_fence_(std::exchange(other.previous_frame_fence_, nullptr)),
      previous_frame_submitted_(other.previous_frame_submitted_),
      previous_frame_completion_ms_(other.previous_frame_completion_ms_),
      waited_ms_(other.waited_ms_),
      frame_wall_start_(other.frame_wall_start_),
      frame_cpu_start_ns_(other.frame_cpu_start_ns_),
      mipmaps_(std::move(other.mipmaps_)) {}

Renderer& Renderer::operator=(Renderer&& other) noexcept {
    if (this != &other) {
        // This renderer's own objects must go before their names are overwritten, or nothing could
        // delete them any more. A renderer that was moved from or released has no context and
        // skips this.
        if (context_ != nullptr) release_renderer(*this);
        textures = std::move(other.textures);
        floor_texture = std::exchange(other.floor_texture, 0);
        wall_texture = std::exchange(other.wall_texture, 0);
        sky_faces = std::exchange(other.sky_faces, 0);
        sky_inset = other.sky_inset;
        ui = std::exchange(other.ui, UiPipeline{});
        world = std::exchange(other.world, WorldPipeline{});
        sky = std::exchange(other.sky, SkyPipeline{});
        decals = std::exchange(other.decals, DecalPipeline{});
        lines = std::exchange(other.lines, LinePipeline{});
        models = std::exchange(other.models, ModelPipeline{});
        post = std::exchange(other.post, PostPipeline{});
        preview = std::exchange(other.preview, std::nullopt);
        window_ = other.window_;
        context_ = std::exchange(other.context_, nullptr);
        targets_ = std::exchange(other.targets_, std::nullopt);
        gpu_timer_ = std::move(other.gpu_timer_);
        width_ = other.width_;
        height_ = other.height_;
        max_texture_size_ = other.max_texture_size_;
        tearing_ = other.tearing_;
        exclusive_fullscreen_ = other.exclusive_fullscreen_;
        previous_frame_fence_ = std::exchange(other.previous_frame_fence_, nullptr);
        previous_frame_submitted_ = other.previous_frame_submitted_;
        previous_frame_completion_ms_ = other.previous_frame_completion_ms_;
        waited_ms_ = other.waited_ms_;
        frame_wall_start_ = other.frame_wall_start_;
        frame_cpu_start_ns_ = other.frame_cpu_start_ns_;
        mipmaps_ = std::move(other.mipmaps_);
    }
    return *this;
}

Renderer::~Renderer() {
    if (context_ != nullptr) release_renderer(*this);
}

// Makes the colour and depth target at width_ by height_, so those must be set first. It
// overwrites targets_ without deleting, which is why resize calls release_targets before it.
Status Renderer::create_target_views() {
    Result<ColourDepthTarget> made = create_colour_depth_target(width_, height_);
    if (!made) return failure(made.error());
    targets_ = Targets{made->framebuffer, made->colour, made->depth};
    return {};
}

void Renderer::release_targets() {
    // Unbinds before deleting, and does so even when there are no targets.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!targets_) return;
    delete_colour_depth_target({targets_->framebuffer, targets_->colour, targets_->depth});
    targets_.reset();
}

// Replaces the targets with ones of the new size. A zero side, as a minimised window may report,
// counts as success and keeps the present targets and size.
Status Renderer::resize(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return {};
    release_targets();
    const std::uint32_t old_width = width_;
    const std::uint32_t old_height = height_;
    width_ = width;
    height_ = height;
    // The old targets are already gone here, so a failure restores the two sizes but leaves
    // targets_ empty. Frames still run then: begin_frame skips the clear, draw_scene draws nothing
    // and end_frame swaps without a blit.
    if (Status made = create_target_views(); !made) {
        width_ = old_width;
        height_ = old_height;
        return made;
    }
    return {};
}

// Tells whether exclusive fullscreen still holds, and notices when the window has left it by
// another way than set_fullscreen. In that case the flag is cleared and the targets are made again
// at their present size. It answers false at once when exclusive mode was not on.
bool Renderer::check_fullscreen() {
    if (!exclusive_fullscreen_) return false;
    const Uint32 flags = SDL_GetWindowFlags(window_);
    // SDL's desktop fullscreen value contains the plain fullscreen bit plus one more. Masking with
    // the desktop value and comparing with the plain one is true for exclusive fullscreen only,
    // not for the borderless kind.
    exclusive_fullscreen_ = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN;
    if (exclusive_fullscreen_) return true;
    (void)resize(width_, height_);
    return false;
}

Result<bool> Renderer::set_fullscreen(bool enable) {
    if (enable) {
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
            exclusive_fullscreen_ = false;
            return failure(SDL_GetError());
        }
    } else {
        // Already windowed as far as this class knows, so neither the window nor the targets are
        // touched.
        if (!exclusive_fullscreen_) return true;
        SDL_SetWindowFullscreen(window_, 0);  // failure ignored: the flag clears either way
    }
    exclusive_fullscreen_ = enable;
    // The window's drawable follows the switch at once (the display's size in
    // fullscreen), so the targets take that size rather than the old one.
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    // Negative sizes become 0 before the cast, since -1 would turn into 4294967295. A 0 then makes
    // resize keep what it has.
    if (Status resized = resize(static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0)));
        !resized) {
        return failure(resized.error());
    }
    return true;
}

// Blocks until the GPU has finished the last presented frame, then drops the fence. It does
// nothing before the first present. Example: submitted at 0 ms, polled at 5 ms and finished at 12
// ms gives a wait of 7 ms and a completion of 12 ms.
void Renderer::wait_for_previous_frame() {
    if (previous_frame_fence_ == nullptr) return;
    auto* fence = static_cast<GLsync>(previous_frame_fence_);
    // Done already: the GPU kept up, and when it finished is not known.
    previous_frame_completion_ms_.reset();
    // A zero timeout only asks whether the fence has signalled. The flush bit sends pending
    // commands off, since a fence still sitting in the queue could not signal.
    if (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0) == GL_TIMEOUT_EXPIRED) {
        const auto waiting_from = std::chrono::steady_clock::now();
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, fence_wait_ns);
        const auto done = std::chrono::steady_clock::now();
        waited_ms_ = std::chrono::duration<float, std::milli>(done - waiting_from).count();
        previous_frame_completion_ms_ = std::chrono::duration<float, std::milli>(done - previous_frame_submitted_).count();
    }
    glDeleteSync(fence);
    previous_frame_fence_ = nullptr;
}

// Fills the first level and the smaller ones below it. With the mipmap thread the work is handed
// over, and ready must be called on the texture before a draw uses it. Otherwise both steps run
// here, and a failed upload returns before the chain is built from it.
Status Renderer::fill_texture(std::uint32_t texture, const ImageView& image) const {
    if (mipmaps_) {
        mipmaps_->generate(texture, image);
        return gl_call_status("glFenceSync");
    }
    upload_first_level(texture, image);
    if (Status uploaded = gl_call_status("glTextureSubImage2D"); !uploaded) return uploaded;
    glGenerateTextureMipmap(texture);  // on the GPU, never on the CPU
    return gl_call_status("glGenerateTextureMipmap");
}

// Hands back the same name, so it can wrap the argument of a bind call. Name 0 means no texture
// and passes straight through.
std::uint32_t Renderer::ready(std::uint32_t texture) const {
    if (mipmaps_ && texture != 0) mipmaps_->make_ready(texture);
    return texture;
}

// Milliseconds since begin_frame in which this thread was not running: 10 ms of wall time with 7
// ms of CPU time gives 3. A negative start marks that no frame is open and gives 0. The clocks are
// read one after the other and may differ slightly, so the result is held at 0 or above.
float Renderer::off_cpu_ms() const {
    if (frame_cpu_start_ns_ < 0) return 0;
    const float wall = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - frame_wall_start_).count();
    const float cpu = static_cast<float>(thread_cpu_ns() - frame_cpu_start_ns_) / 1e6f;
    return std::max(0.0f, wall - cpu);
}

// The fence wait and the off-CPU time do not overlap, because begin_frame starts the frame clocks
// after the wait has ended.
float Renderer::waited_ms() const { return waited_ms_ + off_cpu_ms(); }

std::optional<float> Renderer::gpu_ms() const {
    return gpu_busy_ms(gpu_timer_.last_gpu_time_ms(), previous_frame_completion_ms_);
}

void Renderer::begin_frame(std::array<float, 4> clear_colour) {
    // One frame in flight, and no pass may write our framebuffer while the
    // previous present still reads it: llvmpipe was seen to drop a clear that
    // followed the blit too closely.
    wait_for_previous_frame();
    frame_wall_start_ = std::chrono::steady_clock::now();
    frame_cpu_start_ns_ = thread_cpu_ns();
    gpu_timer_.frame_start();
    // Without targets there is nothing to clear, but the clocks and the GPU timer have already
    // started, so end_frame still finds an open frame.
    if (!targets_) return;
    // GL's clears obey these three; Direct3D's, which the passes assume, do not.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targets_->framebuffer);
    glClearBufferfv(GL_COLOR, 0, clear_colour.data());
    const float far_depth = 1.0f;
    glClearBufferfv(GL_DEPTH, 0, &far_depth);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

Status Renderer::end_frame() {
    // Must come before the start is set to -1, after which off_cpu_ms gives 0.
    gpu_timer_.frame_end(off_cpu_ms());
    frame_cpu_start_ns_ = -1;
    clear_gl_errors();
    if (targets_) {
        const auto w = static_cast<GLint>(width_);
        const auto h = static_cast<GLint>(height_);
        // A scissor left on by a pass would cut the blit down to its rectangle.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Our row 0 is the top; the window's is the bottom.
        glBlitNamedFramebuffer(targets_->framebuffer, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        if (Status blitted = gl_call_status("glBlitNamedFramebuffer"); !blitted) return blitted;
    }
    SDL_GL_SwapWindow(window_);
    // Placed after the swap, so the fence signals only when the blit and all earlier commands are
    // done. The next begin_frame waits on it.
    previous_frame_fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    previous_frame_submitted_ = std::chrono::steady_clock::now();
    // The frame's wait has been used up. wait_for_previous_frame writes this only when it really
    // had to wait, so an old value would otherwise carry over.
    waited_ms_ = 0;
    return gl_call_status("SDL_GL_SwapWindow");
}

// Frees everything the renderer owns and may be called again, since a null context_ ends it at
// once. The order matters: the mipmap thread stops first, then the GL objects go, and the context
// is deleted last.
void release_renderer(Renderer& renderer) {
    if (renderer.context_ == nullptr) return;
    if (renderer.exclusive_fullscreen_) {
        SDL_SetWindowFullscreen(renderer.window_, 0);
        renderer.exclusive_fullscreen_ = false;
    }
    // GL objects go while their context is current; the context goes last.
    SDL_GL_MakeCurrent(renderer.window_, renderer.context_);
    // Its chains finish before any texture goes.
    renderer.mipmaps_.reset();
    renderer.release_targets();
    // Before the UI table goes: it decides whether the preview's colour
    // texture is still the table's to delete.
    release_preview_target(renderer);
    release_ui_pipeline(renderer.ui);
    release_world_pipeline(renderer.world);
    release_sky_pipeline(renderer.sky);
    release_decal_pipeline(renderer.decals);
    release_line_pipeline(renderer.lines);
    release_model_pipeline(renderer.models);
    release_post_pipeline(renderer.post);
    // GL skips zero names in the list, and an empty list deletes nothing.
    glDeleteTextures(static_cast<GLsizei>(renderer.textures.size()), renderer.textures.data());
    renderer.textures.clear();
    // These three are held outside the textures list and are deleted one by one. Zeroing each slot
    // keeps a second release from using a stale name.
    for (std::uint32_t* slot : {&renderer.floor_texture, &renderer.wall_texture, &renderer.sky_faces}) {
        if (*slot != 0) glDeleteTextures(1, slot);
        *slot = 0;
    }
    renderer.gpu_timer_.release();
    if (renderer.previous_frame_fence_ != nullptr) glDeleteSync(static_cast<GLsync>(renderer.previous_frame_fence_));
    renderer.previous_frame_fence_ = nullptr;
    SDL_GL_DeleteContext(renderer.context_);
    renderer.context_ = nullptr;
}

}  // namespace varlo
