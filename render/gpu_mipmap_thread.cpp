#include "render/gpu_mipmap_thread.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "platform/fatal.hpp"
#include "platform/named_thread.hpp"

namespace varlo {

namespace {

// How long the thread waits for a storage fence of the renderer's thread.
// It is flushed before the hand-over, so this only bounds a lost GPU.
constexpr GLuint64 storage_wait_ns = 10'000'000'000;

GLsizei level_count(std::uint32_t width, std::uint32_t height) {
    GLsizei levels = 0;
    for (std::uint32_t side = std::max(width, height); side != 0; side >>= 1) ++levels;
    return levels;
}

// The downsampling paths the driver builds on first use, for an even chain
// and for an odd-sized one, paid before any real texture arrives.
void warm_up() {
    constexpr std::array<std::array<std::uint32_t, 2>, 2> sizes{{{4, 4}, {5, 3}}};
    for (const auto& [width, height] : sizes) {
        const std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 0);
        GLuint texture = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, level_count(width, height), GL_RGBA8, static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height));
        upload_first_level(texture, ImageView{width, height, pixels});
        glGenerateTextureMipmap(texture);
        glDeleteTextures(1, &texture);
    }
    glFinish();
}

// Batches: every job already queued is done before the GPU work is waited
// for and the batch's last number is reported.
void run(SDL_Window* window, void* context, const Channel<MipmapJob>& jobs, const Channel<std::uint64_t>& finished) {
    if (SDL_GL_MakeCurrent(window, context) != 0) fatal(fmt::format("the mipmap context: {}", SDL_GetError()));
    warm_up();
    std::optional<MipmapJob> job = jobs.receive();
    while (job) {
        std::uint64_t last = 0;
        for (; job; job = jobs.try_receive()) {
            auto* stored = static_cast<GLsync>(job->stored);
            glClientWaitSync(stored, GL_SYNC_FLUSH_COMMANDS_BIT, storage_wait_ns);
            glDeleteSync(stored);
            upload_first_level(job->texture, ImageView{job->width, job->height, job->rgba});
            glGenerateTextureMipmap(job->texture);  // on the GPU, never on the CPU
            last = job->number;
        }
        // Complete, so the renderer's context sees the levels once it binds them.
        glFinish();
        finished.send(last);
        job = jobs.receive();
    }
    SDL_GL_MakeCurrent(window, nullptr);
}

// SDL's EGL keeps one config for all its windows and contexts, chosen anew
// with each window: the hidden one asks for what the renderer's context has,
// so that a later context for the renderer's window still matches it.
void ask_for_the_current_format() {
    constexpr std::array<SDL_GLattr, 7> sizes{SDL_GL_RED_SIZE,   SDL_GL_GREEN_SIZE,   SDL_GL_BLUE_SIZE,
                                              SDL_GL_ALPHA_SIZE, SDL_GL_DEPTH_SIZE,   SDL_GL_STENCIL_SIZE,
                                              SDL_GL_DOUBLEBUFFER};
    for (const SDL_GLattr attribute : sizes) {
        int value = 0;
        if (SDL_GL_GetAttribute(attribute, &value) == 0) SDL_GL_SetAttribute(attribute, value);
    }
}

}  // namespace

void upload_first_level(std::uint32_t texture, const ImageView& image) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTextureSubImage2D(texture, 0, 0, 0, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), GL_RGBA,
                        GL_UNSIGNED_BYTE, image.rgba.data());
}

Result<std::unique_ptr<MipmapThread>> MipmapThread::start(SDL_Window* window, void* context) {
    std::unique_ptr<MipmapThread> thread(new MipmapThread());
    // A hidden window of its own: EGL lets one surface be current on one
    // thread only.
    ask_for_the_current_format();
    thread->window_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (thread->window_ == nullptr) return failure(fmt::format("no window for the mipmap context: {}", SDL_GetError()));
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    thread->context_ = SDL_GL_CreateContext(thread->window_);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    const std::string error = thread->context_ == nullptr ? SDL_GetError() : "";
    // Creating a context makes it current; the renderer's comes back.
    SDL_GL_MakeCurrent(window, context);
    if (thread->context_ != nullptr) SDL_GL_MakeCurrent(thread->window_, nullptr);
    SDL_GL_MakeCurrent(window, context);
    if (thread->context_ == nullptr) {
        SDL_DestroyWindow(thread->window_);
        thread->window_ = nullptr;
        return failure(fmt::format("no shared context for mipmaps: {}", error));
    }
    Result<std::thread> started =
        start_named_thread("mipmaps", [hidden = thread->window_, shared = thread->context_, jobs = thread->jobs_,
                                       finished = thread->finished_] { run(hidden, shared, jobs, finished); });
    if (!started) {
        SDL_GL_DeleteContext(thread->context_);
        SDL_DestroyWindow(thread->window_);
        thread->context_ = nullptr;
        thread->window_ = nullptr;
        return failure(started.error());
    }
    thread->thread_ = std::move(*started);
    return thread;
}

MipmapThread::~MipmapThread() {
    jobs_.close();
    if (thread_.joinable()) thread_.join();
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void MipmapThread::generate(std::uint32_t texture, const ImageView& image) {
    GLsync stored = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // the thread waits on this fence: it must reach the GPU
    pending_[texture] = ++handed_over_;
    jobs_.send(MipmapJob{.texture = texture,
                         .width = image.width,
                         .height = image.height,
                         .rgba = {image.rgba.begin(), image.rgba.end()},
                         .stored = stored,
                         .number = handed_over_});
}

void MipmapThread::take_finished() {
    while (std::optional<std::uint64_t> number = finished_.try_receive()) done_ = std::max(done_, *number);
}

void MipmapThread::wait_for(std::uint64_t number) {
    take_finished();
    // The one wait: a pass is about to sample a texture still on the thread.
    while (done_ < number) {
        const std::optional<std::uint64_t> finished = finished_.receive();
        if (!finished) fatal("the mipmap thread ended with textures handed over");
        done_ = std::max(done_, *finished);
    }
    std::erase_if(pending_, [this](const auto& entry) { return entry.second <= done_; });
}

void MipmapThread::make_ready(std::uint32_t texture) {
    if (pending_.empty()) return;
    const auto found = pending_.find(texture);
    if (found == pending_.end()) return;
    wait_for(found->second);
}

void MipmapThread::make_all_ready() {
    if (!pending_.empty()) wait_for(handed_over_);
}

}  // namespace varlo
