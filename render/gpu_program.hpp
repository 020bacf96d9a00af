#pragma once

// Compiles and links one of the seven shader programs from its embedded
// GLSL. A failure names the program and stage and carries the driver's log.
// Entry point: link_shader_program.

#include <cstdint>
#include <string_view>

#include "platform/result.hpp"
#include "render/shader_sources.hpp"

namespace varlo {

// The GL program name. `fragment_defines` (whole "#define" lines) go into
// the pixel program right after its version line: they fix the values of
// the program's specialisation constants.
Result<std::uint32_t> link_shader_program(ShaderProgram program, std::string_view fragment_defines = {});

}  // namespace varlo
