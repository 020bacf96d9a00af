#pragma once

// The GLSL of the seven shader programs, translated at build time from the
// HLSL in render/shaders/ (the only shader source) and built into the
// program. Each pass links its pair once when the renderer is made.
// Entry point: shader_sources.

#include <string_view>

namespace varlo {

enum class ShaderProgram { ui, sky, line, post, decal, model, world };

struct ShaderSources {
    std::string_view name;
    std::string_view vertex;
    std::string_view fragment;
};

ShaderSources shader_sources(ShaderProgram program);

}  // namespace varlo
