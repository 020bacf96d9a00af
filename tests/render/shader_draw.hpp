#pragma once

// Test-side drawing with one shader program at a time, before the passes
// exist: a vertex array of float attributes at locations 0, 1, 2 ... in
// declaration order, a constant buffer at binding 0, textures and sampler
// objects on chosen units, and direct framebuffer reads with their alpha.

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "render/gpu_program.hpp"
#include "tests/render/gl_fixture.hpp"

namespace varlo::testing {

class ShaderDraw {
public:
    ShaderDraw(const Renderer& renderer, ShaderProgram program);
    ~ShaderDraw();
    ShaderDraw(const ShaderDraw&) = delete;
    ShaderDraw& operator=(const ShaderDraw&) = delete;

    GLuint program() const { return program_; }

    // Interleaved floats; `components` lists each attribute's float count.
    void vertices(const std::vector<float>& data, const std::vector<int>& components);

    template <typename Constants>
    void constants(const Constants& values) {
        glNamedBufferData(uniforms_, sizeof values, &values, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniforms_);
    }

    // A texture on `unit` with a sampler object: nearest or linear,
    // clamped to the edge or repeating.
    void texture(GLuint unit, GLenum target, GLuint texture, bool linear, bool repeat);

    void draw(GLenum mode, GLsizei count);

private:
    const Renderer& renderer_;
    GLuint program_ = 0;
    GLuint vao_ = 0;
    GLuint buffer_ = 0;
    GLuint uniforms_ = 0;
    std::vector<GLuint> samplers_;
};

// An RGBA texture of `format` (GL_RGBA8 from bytes 0..255, GL_RGBA32F from
// floats) with one level; rows top first.
GLuint texture_2d(GLsizei width, GLsizei height, const std::vector<float>& rgba, GLenum format = GL_RGBA8);
GLuint texture_array(GLsizei width, GLsizei height, GLsizei layers, const std::vector<float>& rgba);

// The framebuffer's pixel with its real alpha (captures force 255).
Rgba framebuffer_pixel(const Renderer& renderer, int x, int y);

// Column-major matrices for clip = M x (x, y, z, 1).
using Matrix = std::array<float, 16>;
Matrix identity_matrix();

}  // namespace varlo::testing
