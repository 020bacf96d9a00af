#pragma once

// Compiles and links one of the seven shader programs from its embedded
// GLSL. A failure names the program and stage and carries the driver's log.
// Entry point: link_shader_program.

#include <cstdint>

#include "platform/result.hpp"
#include "render/shader_sources.hpp"

namespace varlo {

// The GL program name.
Result<std::uint32_t> link_shader_program(ShaderProgram program);

}  // namespace varlo
