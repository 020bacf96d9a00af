#pragma once

// GL state the passes share: sampler objects (Direct3D's sampler states),
// the see-through blend of the decal and line passes, and vertex layouts of
// float attributes. Sampler and layout makers give GL names.
// Entry points: make_linear_clamp_sampler, make_anisotropic_repeat_sampler,
// make_linear_repeat_sampler, make_top_mip_clamp_sampler, bind_see_through_blend, bind_default_rasterizer,
// make_float_layout.

#include <epoxy/gl.h>

#include <initializer_list>

namespace varlo {

// Trilinear, clamped, every mip level.
GLuint make_linear_clamp_sampler();
// Anisotropic (8 at most, when the driver offers it), repeating.
GLuint make_anisotropic_repeat_sampler();
// Trilinear, repeating, every mip level.
GLuint make_linear_repeat_sampler();
// Linear within the top mip only, clamped.
GLuint make_top_mip_clamp_sampler();

// Colour = source x its alpha + destination x (1 - source alpha); the
// target's alpha is kept.
void bind_see_through_blend();

// Direct3D's default rasterizer: solid fill, no culling (so the winding
// named front never matters), no depth bias or clamp, no multisampling and
// no line smoothing.
void bind_default_rasterizer();

// Attributes at locations 0, 1, ... of the given float counts, packed in
// that order, from vertex buffer binding 0.
GLuint make_float_layout(std::initializer_list<GLint> components);

}  // namespace varlo
