#pragma once

// The line pass: coloured segments of a constant width in pixels, hidden by
// the world but not by models. draw_scene copies the depth buffer before the
// models (take_line_depth_copy) and the lines are tested against that copy.
// Entry points: create_line_pipeline, take_line_depth_copy, draw_lines,
// release_line_pipeline.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/result.hpp"
#include "render/dynamic_buffer.hpp"
#include "render/line_segments.hpp"
#include "render/shader_constants.hpp"

namespace varlo {

class Renderer;

// GL names in release order; 0 while absent.
struct LinePipeline {
    std::uint32_t program = 0;
    std::uint32_t input_layout = 0;
    std::uint32_t camera = 0;  // the 80-byte Camera block
    std::uint32_t depth_copy = 0;       // 32-bit float depth at the copy's size
    std::uint32_t copy_framebuffer = 0;  // our colour target with the copy as its depth
    std::uint32_t copy_width = 0;
    std::uint32_t copy_height = 0;
    DynamicBuffer vertices;
    std::vector<LineVertex> expanded;  // rebuilt every frame, kept for its capacity
};

Result<LinePipeline> create_line_pipeline();

// The renderer's depth as it is now into the copy, re-made first when the
// target size changed (a failure keeps the old copy).
Status take_line_depth_copy(Renderer& renderer);

// Nothing without a copy or without a kept segment. Afterwards: no blending,
// the world's depth and rasterizer states, and our framebuffer with its own
// depth.
Status draw_lines(Renderer& renderer, const Matrix4& view_proj, std::span<const LineSegment> segments,
                  float line_width);

void release_line_pipeline(LinePipeline& lines);

}  // namespace varlo
