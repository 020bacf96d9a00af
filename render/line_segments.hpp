#pragma once

// Line segments as the line pass draws them: each becomes a screen-aligned
// quad of six vertices whose corners the vertex program moves sideways by
// half the line width. A segment reaching behind the camera is cut where its
// clip w is 0.5; one wholly behind is dropped. Entry point:
// expand_line_segments.

#include <array>
#include <span>
#include <vector>

#include "render/shader_constants.hpp"

namespace varlo {

struct LineSegment {
    Float4 colour{};  // red, green, blue, alpha
    std::array<float, 3> start{};
    std::array<float, 3> end{};
};

struct LineVertex {
    std::array<float, 3> position{};  // this end
    std::array<float, 3> other{};     // the segment's other end
    float side = 0;                   // -1 or +1
    Float4 colour{};
};
static_assert(sizeof(LineVertex) == 44);

inline constexpr float line_near_w = 0.5f;

// Empties `out`, then appends six vertices per kept segment; once `out` has
// grown to a frame's size, later frames allocate nothing.
void expand_line_segments(const Matrix4& view_proj, std::span<const LineSegment> segments,
                          std::vector<LineVertex>& out);

}  // namespace varlo
