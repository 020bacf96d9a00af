#pragma once

// The frame's drawn players turned into posed models: the three model
// slots followed (every animation restarting when one changes), one
// animation state per live player, bodies for the dead, one pose per
// figure with its weapon, the shadow casters, and plain boxes in the
// dynamic triangle list while no player model is loaded.
// Entry points: FrameModels, frame_input_of, player_models_step.

#include <cstdint>
#include <optional>
#include <vector>

#include "game/wire.hpp"
#include "render/world_mesh.hpp"
#include "varlo/players/model_slots.hpp"
#include "varlo/players/player_animation.hpp"
#include "varlo/players/player_posing.hpp"
#include "varlo/players/player_scene.hpp"
#include "varlo/players/player_shadows.hpp"

namespace varlo {

struct ClientApp;

struct FrameModels {
    // Kept from frame to frame.
    ModelSlots slots;
    PlayerScene players;                  // animation states, bodies, burst players
    std::optional<PlayerAnim> own_body;  // the viewed player's own body, for its shadow
    // Rebuilt every frame.
    std::uint8_t own_client = 0;
    FrameModelValues values;
    std::vector<ModelDrawItem> items;
    std::vector<ShadowCaster> shadow_casters;
    std::vector<WorldMeshVertex> dynamic_triangles;
};

// A record as the animation and posing rules read it.
PlayerFrameInput frame_input_of(const EntityState& record);

// The own figure's client number: the connection's online, the recorded
// player's in a demo (0 when it names none), else 0.
std::uint8_t frame_own_client(const ClientApp& app);

// The whole step on app.viewed_players.drawn_players into app.frame_models.
void player_models_step(ClientApp& app);

}  // namespace varlo
