#pragma once

// Which loaded model each player is drawn with. Three slots follow the
// cvars cg_forcemodel (everyone), cg_enemymodel (other players) and
// cg_ownmodel (the own body); update_model_slots runs once a frame before
// posing and loads a model when a slot's text changes, model_for_player
// walks the fallback chain for one player.
// Entry points: ModelSlot, ModelSlots, update_model_slots, model_for_player.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/game_files.hpp"
#include "varlo/players/model_list.hpp"
#include "varlo/players/model_loading.hpp"

namespace varlo {

struct ModelSlot {
    std::string last_text;              // the cvar text last seen; empty at start
    std::optional<std::size_t> model;  // the chosen model's index in the list
};

// Slot 0 everyone, 1 other players, 2 the own body.
inline constexpr std::size_t model_slot_count = 3;
using ModelSlots = std::array<ModelSlot, model_slot_count>;
inline constexpr std::array<std::string_view, model_slot_count> model_slot_cvars{"cg_forcemodel", "cg_enemymodel",
                                                                                 "cg_ownmodel"};
inline constexpr std::array<std::string_view, model_slot_count> model_slot_phrases{
    "everyone is drawn as", "other players are drawn as", "you are drawn as"};

// `texts` are the current texts of the three cvars, in slot order. A slot
// whose text is byte for byte its last one is skipped; a changed text loads
// through find_or_load_player_model, printing "{}: can't load model {} ({})"
// on failure (the slot then has no model) and "{}: {} {}" (cvar, phrase,
// text) when the model was newly loaded; an empty text clears the slot. A
// failed name is tried again only after its text changes. True when any
// slot changed: the other players' animation states must then start afresh.
bool update_model_slots(ModelSlots& slots, const std::array<std::string_view, model_slot_count>& texts,
                        PlayerModelList& models, const TextureCreator& create, GameFiles& files,
                        const ReportLine& report);

// The model index a player is drawn with: for the own body (its client
// number is the own one, 0 without a connection) slot 2, else slot 0, else
// model 0; for other players slot 1, else slot 0, else model 0. None while
// the list is empty.
std::optional<std::size_t> model_for_player(const ModelSlots& slots, std::size_t model_count,
                                            std::uint8_t client_number, std::uint8_t own_client_number);

}  // namespace varlo
