/*
 * Wraps the renderer and the console as callables holding them by reference, so neither callable
 * may outlive what it wraps.
 */
#include "varlo/view/model_reports.hpp"

#include "common/output.hpp"

namespace varlo {

TextureCreator renderer_textures(ClientRenderer& renderer) {
    return [&renderer](const ImageView& image) { return renderer.add_texture(image); };
}

ReportLine console_lines_of(Console& console) {
    return [&console](std::string line) { console_print(console, std::move(line)); };
}

}  // namespace varlo
