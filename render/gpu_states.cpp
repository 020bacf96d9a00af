/*
 * Makes the sampler objects and vertex layouts that passes share, and sets common blend and
 * rasterizer state. The samplers all come from make_sampler and differ in filter, wrap and highest
 * mip level. The makers return names that the caller must delete, while the bind functions change
 * the current context's state, which stays until something else sets it.
 */
#include "render/gpu_states.hpp"

#include <algorithm>
#include <array>
#include <cfloat>

namespace varlo {

namespace {

constexpr std::array<GLenum, 3> wrap_axes{GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
constexpr float max_repeat_anisotropy = 8.0f;

GLuint make_sampler(GLenum min_filter, GLenum wrap, float max_lod) {
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min_filter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (const GLenum axis : wrap_axes) glSamplerParameteri(sampler, axis, static_cast<GLint>(wrap));
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, 0.0f);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, 0.0f);
    // FLT_MAX leaves the whole chain open, while 0 holds sampling to the first level even when
    // smaller ones exist.
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, max_lod);
    return sampler;
}

}  // namespace

GLuint make_linear_clamp_sampler() { return make_sampler(GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE, FLT_MAX); }

GLuint make_linear_repeat_sampler() { return make_sampler(GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, FLT_MAX); }

GLuint make_anisotropic_repeat_sampler() {
    const GLuint sampler = make_sampler(GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, FLT_MAX);
    // Anisotropy is an extension before GL 4.6; without it the filter stays
    // trilinear.
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        // Stays at 1, meaning no anisotropy, should the query write nothing. A driver limit of 16
        // gives 8, and a limit of 4 gives 4.
        GLfloat most = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &most);
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, std::min(max_repeat_anisotropy, most));
    }
    return sampler;
}

GLuint make_top_mip_clamp_sampler() { return make_sampler(GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE, 0.0f); }

void bind_see_through_blend() {
    glEnable(GL_BLEND);
    // Colour 0.8 with alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glDisable(GL_SAMPLE_MASK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void bind_default_rasterizer() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    // GL starts out with counter-clockwise as front, so this has to be set.
    glFrontFace(GL_CW);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_LINE_SMOOTH);
}

// Counts {3, 2} give offsets 0 and 12, as a float takes 4 bytes. The stride, 20 here, is not
// stored: whoever attaches the buffer to binding 0 has to pass it.
GLuint make_float_layout(std::initializer_list<GLint> components) {
    GLuint layout = 0;
    glCreateVertexArrays(1, &layout);
    GLuint location = 0;
    GLuint offset = 0;
    for (const GLint count : components) {
        glEnableVertexArrayAttrib(layout, location);
        glVertexArrayAttribFormat(layout, location, count, GL_FLOAT, GL_FALSE, offset);
        glVertexArrayAttribBinding(layout, location, 0);
        offset += static_cast<GLuint>(count) * 4;
        ++location;
    }
    return layout;
}

}  // namespace varlo
