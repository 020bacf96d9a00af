#pragma once

// The two things the model loaders take from the client: textures made by
// its renderer and console lines. Entry points: renderer_textures,
// console_lines_of.

#include "common/console.hpp"
#include "varlo/players/model_loading.hpp"
#include "varlo/seams/window_renderer.hpp"

namespace varlo {

TextureCreator renderer_textures(ClientRenderer& renderer);

ReportLine console_lines_of(Console& console);

}  // namespace varlo
