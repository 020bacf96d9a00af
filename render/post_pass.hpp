#pragma once

// The post pass: the menu's old-monitor look. The finished frame is copied
// into a scene texture (re-made when the target size changes) and drawn back
// over the whole target through the post program: a glow round bright parts
// and faint scanlines over dark ones. The client runs it after the UI while
// the menu shows. Entry points: create_post_pipeline, draw_post,
// release_post_pipeline.

#include <cstdint>

#include "platform/result.hpp"

namespace varlo {

class Renderer;

// GL names in release order; 0 while absent.
struct PostPipeline {
    std::uint32_t program = 0;
    std::uint32_t no_layout = 0;  // an empty vertex array: the vertices come from their index
    std::uint32_t post = 0;       // the 16-byte Post block
    std::uint32_t sampler = 0;
    std::uint32_t scene_texture = 0;  // RGBA8 at the size below
    std::uint32_t scene_width = 0;
    std::uint32_t scene_height = 0;
};

Result<PostPipeline> create_post_pipeline();

// Nothing without targets. Leaves nothing bound at texture unit 0.
Status draw_post(Renderer& renderer);

void release_post_pipeline(PostPipeline& post);

}  // namespace varlo
