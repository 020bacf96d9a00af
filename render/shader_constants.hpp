#pragma once

// The constant buffers of the seven shader programs as C++ records, laid
// out exactly as the HLSL cbuffers (and the std140 blocks translated from
// them): every offset is asserted here and compared with the linked
// programs' own offsets in the tests. Matrices are 16 floats, column by
// column, for clip = matrix x (x, y, z, 1). Flags are floats: 1 on, 0 off.

#include <array>
#include <cstddef>

namespace varlo {

using Float2 = std::array<float, 2>;
using Float4 = std::array<float, 4>;
using Matrix4 = std::array<float, 16>;

namespace ui_shader {
struct Screen {
    Float2 screen_size_points{};
    Float2 _pad{};
};
static_assert(sizeof(Screen) == 16);
static_assert(offsetof(Screen, screen_size_points) == 0);
static_assert(offsetof(Screen, _pad) == 8);
}  // namespace ui_shader

namespace sky_shader {
struct Sky {
    Matrix4 inverse_view_proj{};
    Float2 inset{};
    Float2 _pad{};
    Float4 tint{};
};
static_assert(sizeof(Sky) == 96);
static_assert(offsetof(Sky, inverse_view_proj) == 0);
static_assert(offsetof(Sky, inset) == 64);
static_assert(offsetof(Sky, _pad) == 72);
static_assert(offsetof(Sky, tint) == 80);
}  // namespace sky_shader

namespace line_shader {
struct Camera {
    Matrix4 view_proj{};
    Float4 screen{};  // half width, half height (pixels), half line width (pixels), 0
};
static_assert(sizeof(Camera) == 80);
static_assert(offsetof(Camera, view_proj) == 0);
static_assert(offsetof(Camera, screen) == 64);
}  // namespace line_shader

namespace post_shader {
struct Post {
    Float2 size{};
    Float2 pad{};
};
static_assert(sizeof(Post) == 16);
static_assert(offsetof(Post, size) == 0);
static_assert(offsetof(Post, pad) == 8);
}  // namespace post_shader

namespace decal_shader {
struct Camera {
    Matrix4 view_proj{};
};
static_assert(sizeof(Camera) == 64);
static_assert(offsetof(Camera, view_proj) == 0);
}  // namespace decal_shader

namespace model_shader {
struct Camera {
    Matrix4 view_proj{};
    Float4 bright{};   // red, green, blue, flag
    Float4 outline{};  // x offset, y offset (clip units), outline pass flag, darkness
};
static_assert(sizeof(Camera) == 96);
static_assert(offsetof(Camera, view_proj) == 0);
static_assert(offsetof(Camera, bright) == 64);
static_assert(offsetof(Camera, outline) == 80);
}  // namespace model_shader

namespace world_shader {
struct Camera {
    Matrix4 view_proj{};
    float vertex_light = 0;
    float textured = 0;
    float repeats = 0;
    float _pad = 0;
    float floor_image = 0;
    float wall_image = 0;
    Float2 _pad2{};
    Float4 floor_tint{};
    Float4 wall_tint{};
};
static_assert(sizeof(Camera) == 128);
static_assert(offsetof(Camera, view_proj) == 0);
static_assert(offsetof(Camera, vertex_light) == 64);
static_assert(offsetof(Camera, textured) == 68);
static_assert(offsetof(Camera, repeats) == 72);
static_assert(offsetof(Camera, _pad) == 76);
static_assert(offsetof(Camera, floor_image) == 80);
static_assert(offsetof(Camera, wall_image) == 84);
static_assert(offsetof(Camera, _pad2) == 88);
static_assert(offsetof(Camera, floor_tint) == 96);
static_assert(offsetof(Camera, wall_tint) == 112);
}  // namespace world_shader

}  // namespace varlo
