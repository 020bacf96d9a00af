/*
 * Turns one embedded shader pair into a linked GL program, or into an error that holds the
 * driver's log. link_shader_program compiles the vertex stage first and then the fragment stage,
 * both through compiled, and links them. Every GL object made on the way is deleted again on each
 * failing path, so a caller that gets an error has nothing to free. On success the caller owns the
 * returned name.
 */
#include "render/gpu_program.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

namespace varlo {

namespace {

std::string shader_log(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    // GL's length counts the terminating zero, so going through c_str copies the text up to that
    // zero and leaves it out. With no log the one-byte buffer gives an empty string.
    return log.c_str();
}

std::string program_log(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.c_str();
}

// The defines must follow the version line, which must come first.
Result<GLuint> compiled(GLenum kind, std::string_view source, std::string_view defines, std::string_view what) {
    const GLuint shader = glCreateShader(kind);
    const std::size_t version_end = std::min(source.find('\n'), source.size());
    // For "#version 450\nvoid main..." the newline is at 12, so the version part is 13 characters,
    // newline included. Source without a newline gives an empty version part, and the defines then
    // come first.
    const std::string_view version = source.substr(0, version_end == source.size() ? 0 : version_end + 1);
    const std::string_view rest = source.substr(version.size());
    // The pieces are views without terminators, so GL needs the explicit lengths. An empty view
    // may hold a null pointer, which is swapped for a real one.
    const std::array<const GLchar*, 3> texts{version.data(), defines.empty() ? "" : defines.data(), rest.data()};
    const std::array<GLint, 3> lengths{static_cast<GLint>(version.size()), static_cast<GLint>(defines.size()),
                                       static_cast<GLint>(rest.size())};
    glShaderSource(shader, 3, texts.data(), lengths.data());
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = shader_log(shader);
        glDeleteShader(shader);
        return failure(fmt::format("the {} shader does not compile: {}", what, log));
    }
    return shader;
}

}  // namespace

Result<std::uint32_t> link_shader_program(ShaderProgram program, std::string_view fragment_defines) {
    const ShaderSources sources = shader_sources(program);
    Result<GLuint> vertex = compiled(GL_VERTEX_SHADER, sources.vertex, {}, fmt::format("{} vertex", sources.name));
    if (!vertex) return failure(vertex.error());
    Result<GLuint> fragment =
        compiled(GL_FRAGMENT_SHADER, sources.fragment, fragment_defines, fmt::format("{} pixel", sources.name));
    if (!fragment) {
        glDeleteShader(*vertex);
        return failure(fragment.error());
    }
    const GLuint linked = glCreateProgram();
    glAttachShader(linked, *vertex);
    glAttachShader(linked, *fragment);
    glLinkProgram(linked);
    // The linked program keeps its own executable. An attached shader is only marked by
    // glDeleteShader, so detaching first lets it go now.
    glDetachShader(linked, *vertex);
    glDetachShader(linked, *fragment);
    glDeleteShader(*vertex);
    glDeleteShader(*fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(linked, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = program_log(linked);
        glDeleteProgram(linked);
        return failure(fmt::format("the {} program does not link: {}", sources.name, log));
    }
    return linked;
}

}  // namespace varlo
