#pragma once

// What the client's model loaders need from their caller: a way to make a
// renderer texture of a decoded image (the renderer's add_texture in the
// program, a recording fake in tests) and a sink for console lines.
// create_textures makes a model's textures in image order;
// report_refused_textures names the textures refused for their size.
// Entry points: TextureCreator, ReportLine, create_textures,
// report_refused_textures.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/game_files.hpp"
#include "model/image.hpp"
#include "model/player_part.hpp"
#include "platform/result.hpp"
#include "render/images.hpp"

namespace varlo {

// Appends one texture to the renderer's texture list: its TextureId, or the
// renderer's error text.
using TextureCreator = std::function<Result<TextureId>(const ImageView& image)>;

// Takes one finished console line.
using ReportLine = std::function<void(std::string line)>;

// Each image becomes a texture, in order, its id appended to `ids`; the
// first failure stops there with the renderer's text, and the textures made
// before it stay (both in the renderer and in `ids`).
Status create_textures(const TextureCreator& create, std::span<const DecodedImage> images,
                       std::vector<TextureId>& ids);

// The allowance's refusal lines go to the files' report, once each: they are
// taken out of the allowance.
void report_refused_textures(const GameFiles& files, TextureAllowance& allowance);

}  // namespace varlo
