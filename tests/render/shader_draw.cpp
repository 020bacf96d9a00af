/*
 * Draws with a single shader program into the renderer's framebuffer, bypassing the renderer's own
 * passes. The constructor links the program and creates the buffers, the setters fill them, and
 * draw binds everything, issues one call and unbinds the program, vertex array and framebuffer. A
 * GL context must be current for the object's whole life, and vertices must be called before draw.
 * The free functions create textures, which the caller has to delete, and read back single pixels.
 */
#include "tests/render/shader_draw.hpp"

namespace varlo::testing {

ShaderDraw::ShaderDraw(const Renderer& renderer, ShaderProgram program) : renderer_(renderer) {
    Result<std::uint32_t> linked = link_shader_program(program);
    EXPECT_TRUE(linked) << linked.error();
    // After a failed link program_ stays 0 and construction goes on; the EXPECT has already marked
    // the test as failed.
    if (linked) program_ = *linked;
    glCreateVertexArrays(1, &vao_);
    glCreateBuffers(1, &buffer_);
    glCreateBuffers(1, &uniforms_);
}

ShaderDraw::~ShaderDraw() {
    // Only the samplers are deleted here; the textures given to texture() still belong to the
    // caller.
    glDeleteSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
    glDeleteBuffers(1, &uniforms_);
    glDeleteBuffers(1, &buffer_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
}

void ShaderDraw::vertices(const std::vector<float>& data, const std::vector<int>& components) {
    glNamedBufferData(buffer_, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    int stride = 0;
    // For components {3, 3, 1, 4} the stride is 11 floats, or 44 bytes, and the attributes start
    // at bytes 0, 12, 24 and 28.
    for (const int count : components) stride += count;
    glVertexArrayVertexBuffer(vao_, 0, buffer_, 0, stride * static_cast<GLsizei>(sizeof(float)));
    int offset = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const auto location = static_cast<GLuint>(i);
        glEnableVertexArrayAttrib(vao_, location);
        glVertexArrayAttribFormat(vao_, location, components[i], GL_FLOAT, GL_FALSE,
                                  static_cast<GLuint>(offset) * sizeof(float));
        glVertexArrayAttribBinding(vao_, location, 0);
        offset += components[i];
    }
}

// The target is not needed, since glBindTextureUnit takes it from the texture itself. The sampler
// object overrides the texture's own filter and wrap settings.
void ShaderDraw::texture(GLuint unit, GLenum target, GLuint name, bool linear, bool repeat) {
    (void)target;
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap);
    glBindTextureUnit(unit, name);
    glBindSampler(unit, sampler);
    samplers_.push_back(sampler);
}

void ShaderDraw::draw(GLenum mode, GLsizei count) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, renderer_.framebuffer());
    glViewport(0, 0, static_cast<GLsizei>(renderer_.width()), static_cast<GLsizei>(renderer_.height()));
    // Without blending the framebuffer receives the shader's colour and alpha unchanged, which the
    // alpha checks depend on.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(vao_);
    glUseProgram(program_);
    glDrawArrays(mode, 0, count);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

namespace {

// Fractions are cut off, and values must lie within 0 to 255, as converting any other float to a
// byte is undefined.
std::vector<std::uint8_t> to_bytes(const std::vector<float>& rgba) {
    std::vector<std::uint8_t> bytes;
    for (const float value : rgba) bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

}  // namespace

GLuint texture_2d(GLsizei width, GLsizei height, const std::vector<float>& rgba, GLenum format) {
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    glTextureStorage2D(name, 1, format, width, height);
    // Rows are tightly packed, whatever alignment an earlier upload had set.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL reads width x height x 4 values in either branch, so `rgba` must hold that many.
    if (format == GL_RGBA8) {
        const std::vector<std::uint8_t> bytes = to_bytes(rgba);
        glTextureSubImage2D(name, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    } else {
        glTextureSubImage2D(name, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, rgba.data());
    }
    return name;
}

GLuint texture_array(GLsizei width, GLsizei height, GLsizei layers, const std::vector<float>& rgba) {
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &name);
    glTextureStorage3D(name, 1, GL_RGBA8, width, height, layers);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::vector<std::uint8_t> bytes = to_bytes(rgba);
    // The layers follow one another in `rgba`, each width x height x 4 values long.
    glTextureSubImage3D(name, 0, 0, 0, 0, width, height, layers, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return name;
}

Rgba framebuffer_pixel(const Renderer& renderer, int x, int y) {
    std::array<std::uint8_t, 4> out{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer.framebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // x and y go to GL as they are, with no flip of the rows.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return {out[0], out[1], out[2], out[3]};
}

Matrix identity_matrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

}  // namespace varlo::testing
