#pragma once

// Loading one player model folder (models/players/<name>) for one skin:
// animation.cfg, the three parts with their skin images, the scale that
// makes every model stand 50.4 to 61.6 units tall, and the renderer
// textures of its images. Entry points: load_player_model,
// model_standing_height.
//
// Failure texts: "no animation.cfg", "animation.cfg has {} animations,
// need 25", the part loader's ("no {}.md3", "{}.md3: {}", "no {}_{}.skin"),
// "none of the skin's textures could be read", and the renderer's text.

#include <string_view>

#include "common/game_files.hpp"
#include "model/player_model.hpp"
#include "platform/result.hpp"
#include "varlo/players/model_loading.hpp"

namespace varlo {

inline constexpr float player_min_height = 50.4f;
inline constexpr float player_max_height = 61.6f;

// `skin` is "default" or "bright". Textures made before a renderer failure
// stay in the renderer's list. The bright variant is left empty.
Result<PlayerModel> load_player_model(std::string_view name, std::string_view skin, const TextureCreator& create,
                                      GameFiles& files);

// The height of the model's standing pose as posing draws it (scaled).
float model_standing_height(const PlayerModel& model);

}  // namespace varlo
