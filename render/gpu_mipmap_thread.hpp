#pragma once

// Mip chains made on a thread of its own ("mipmaps") over a GL context
// shared with the renderer's. A context's first mip generation makes the
// driver compile its downsampling program (llvmpipe: hundreds of
// milliseconds, and again for the first odd-sized chain); on the thread that
// cost meets no frame and no start-up step. The thread pays it at once on
// two small textures, then takes textures whose storage the renderer's
// thread has made, with their images: it uploads the first level itself,
// since Mesa holds one lock over a share group's texture uploads and mip
// generations, and an upload on the renderer's thread would wait out the
// compile. After each batch, once its GPU work is complete, it says how
// many it has finished. The renderer's thread asks that
// without waiting, and waits only for a texture a pass is about to sample.
// Entry points: MipmapThread::start, generate, make_ready, make_all_ready.

#include <cstdint>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "common/channel.hpp"
#include "platform/result.hpp"
#include "render/images.hpp"

namespace varlo {

// The first level uploaded from the image's bytes, as create_texture does.
void upload_first_level(std::uint32_t texture, const ImageView& image);

// One texture handed over.
struct MipmapJob {
    std::uint32_t texture = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    void* stored = nullptr;  // GLsync after the storage was made
    std::uint64_t number = 0;  // counts from 1 in hand-over order
};

class MipmapThread {
public:
    // On the renderer's thread with `context` current on `window`; it is
    // current there again afterwards. Fails when the driver cannot share.
    static Result<std::unique_ptr<MipmapThread>> start(SDL_Window* window, void* context);
    MipmapThread(const MipmapThread&) = delete;
    MipmapThread& operator=(const MipmapThread&) = delete;
    // Finishes what was handed over, ends the thread, releases its context.
    ~MipmapThread();

    // Hands over a texture whose storage holds every level, with a copy of
    // its first level's image: the thread uploads it and fills the rest.
    void generate(std::uint32_t texture, const ImageView& image);
    // Returns once the texture's chain is complete: at once for a texture
    // never handed over or already finished.
    void make_ready(std::uint32_t texture);
    // Returns once every handed-over texture is complete.
    void make_all_ready();

private:
    MipmapThread() = default;
    void take_finished();
    void wait_for(std::uint64_t number);

    SDL_Window* window_ = nullptr;  // hidden, for the shared context alone
    void* context_ = nullptr;
    Channel<MipmapJob> jobs_;
    Channel<std::uint64_t> finished_;  // the highest job number done
    std::thread thread_;
    std::uint64_t handed_over_ = 0;
    std::uint64_t done_ = 0;
    std::unordered_map<std::uint32_t, std::uint64_t> pending_;  // texture -> its job
};

}  // namespace varlo
