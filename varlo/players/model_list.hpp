#pragma once

// The client's list of loaded player models: models are appended in load
// order and never unloaded, so an index names a model for the whole run.
// find_or_load_player_model is the one way a model joins the list while
// playing (model slots, the library's preview); load_startup_player_models
// loads the two built-in names once, with its console lines.
// Entry points: PlayerModelList, find_or_load_player_model,
// load_startup_player_models.

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/game_files.hpp"
#include "model/player_model.hpp"
#include "platform/result.hpp"
#include "varlo/players/model_loading.hpp"

namespace varlo {

using PlayerModelList = std::vector<PlayerModel>;

// Loaded first and second at start-up, so model 0 is the first whenever it
// loads.
inline constexpr std::string_view startup_player_models[] = {"keel", "santa"};

struct FoundModel {
    std::size_t index = 0;
    bool newly_loaded = false;
};

// A model already in the list (its name equal ignoring ASCII case), else
// the name loaded with skin "default" (its error returned as it is), given
// its "bright" variant when that skin loads (a failure there is dropped),
// and appended.
Result<FoundModel> find_or_load_player_model(PlayerModelList& models, std::string_view name,
                                             const TextureCreator& create, GameFiles& files);

// For each start-up name: "player model {}: {}" on failure; else "player
// model {} loaded ({} units tall)" with the scaled standing height rounded,
// then the bright skin or "player model {}: no bright skin ({})", and the
// model is appended.
void load_startup_player_models(PlayerModelList& models, const TextureCreator& create, GameFiles& files,
                                const ReportLine& report);

}  // namespace varlo
