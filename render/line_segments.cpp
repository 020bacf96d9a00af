#include "render/line_segments.hpp"

namespace varlo {

namespace {

using Point = std::array<float, 3>;

// The fourth row of the column-major matrix times (p, 1).
float clip_w(const Matrix4& m, const Point& p) { return m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15]; }

Point mix(const Point& a, float ka, const Point& b, float kb) {
    return {a[0] * ka + b[0] * kb, a[1] * ka + b[1] * kb, a[2] * ka + b[2] * kb};
}

}  // namespace

void expand_line_segments(const Matrix4& view_proj, std::span<const LineSegment> segments,
                          std::vector<LineVertex>& out) {
    out.clear();
    for (const LineSegment& segment : segments) {
        Point start = segment.start;
        Point end = segment.end;
        const float w0 = clip_w(view_proj, start);
        const float w1 = clip_w(view_proj, end);
        if (w0 < line_near_w && w1 < line_near_w) continue;
        if (w0 < line_near_w) {
            const float t = (w1 - line_near_w) / (w1 - w0);
            start = mix(start, t, end, 1 - t);
        } else if (w1 < line_near_w) {
            const float t = (w0 - line_near_w) / (w0 - w1);
            end = mix(start, 1 - t, end, t);
        }
        const Float4& c = segment.colour;
        out.push_back({start, end, +1, c});
        out.push_back({start, end, -1, c});
        out.push_back({end, start, -1, c});
        out.push_back({start, end, -1, c});
        out.push_back({end, start, +1, c});
        out.push_back({end, start, -1, c});
    }
}

}  // namespace varlo
