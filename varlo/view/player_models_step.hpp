#pragma once

// The frame's drawn players turned into posed models: the three model
// slots followed (every animation restarting when one changes), one
// animation state per live player, bodies for the dead, one pose per
// figure with its weapon, the shadow casters, and plain boxes in the
// dynamic triangle list while no player model is loaded.
// Its record is FrameModels (records/view_records.hpp).
// Entry points: frame_input_of, frame_own_client, player_models_step.

#include <cstdint>

#include "game/wire.hpp"
#include "varlo/players/player_animation.hpp"
#include "varlo/view/records/view_records.hpp"

namespace varlo {

struct ClientApp;

// A record as the animation and posing rules read it.
PlayerFrameInput frame_input_of(const EntityState& record);

// The own figure's client number: the connection's online, the recorded
// player's in a demo (0 when it names none), else 0.
std::uint8_t frame_own_client(const ClientApp& app);

// The whole step on app.viewed_players.drawn_players into app.frame_models.
void player_models_step(ClientApp& app);

}  // namespace varlo
