#pragma once

// What the view's steps keep for the frame and from one frame to the next:
// the frame's cameras, the posed player models, the lightning beams' predicted
// hits and sparks, the map surfaces' texts and shadow texture, the library's
// model preview and the window's look as last applied. Records, and the
// one rule a new connection or demo applies to the beams; the steps of
// varlo/view fill them.
// Entry points: ViewCamera, CameraViews, FrameModels, LightningBeams,
// forget_predicted_hits, MapSurfaces, CurrentPreview, PreviewState,
// WindowMode, WantedLook, DisplayStep.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/player_model.hpp"
#include "platform/instant.hpp"
#include "platform/sdl/window_modes.hpp"
#include "render/images.hpp"
#include "render/shader_constants.hpp"
#include "render/world_mesh.hpp"
#include "render/world_mesh_job.hpp"
#include "varlo/display/exclusive_fullscreen.hpp"
#include "varlo/feedback/hit_particles.hpp"
#include "varlo/library/library_state.hpp"
#include "varlo/players/model_slots.hpp"
#include "varlo/players/player_animation.hpp"
#include "varlo/players/player_posing.hpp"
#include "varlo/players/player_scene.hpp"
#include "varlo/players/player_shadows.hpp"
#include "world/vec.hpp"

namespace varlo {

// One view of the frame: the eye, the camera point and the view-projection.
struct ViewCamera {
    Vec3 eye;
    Vec3 camera;  // the eye, or behind it in third person
    Matrix4 view_proj{};
};

// The frame's two views, the HUD's and the scene's, and the DPI scale.
struct CameraViews {
    ViewCamera hud;
    ViewCamera scene;
    float dpi_scale = 1;  // the window's DPI / 96
};

// The frame's drawn players as posed models, and what the posing keeps.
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

// The lightning beams' predicted hits, their denials and the hit sparks.
struct LightningBeams {
    std::deque<Instant> predicted_hits;  // oldest first, not yet confirmed
    std::optional<Instant> next_shot;
    std::optional<std::uint16_t> hit_counter;  // the last value seen
    std::uint32_t denied = 0;
    std::optional<Instant> last_denial;
    HitParticles sparks;
};

// A new connection or demo counts its hits from its own first value: the
// last value seen and the hits predicted before belong to the old one.
inline void forget_predicted_hits(LightningBeams& beams) {
    beams.hit_counter.reset();
    beams.predicted_hits.clear();
}

// The map surfaces' cvar texts last tried, the shadow texture made from
// them, and the map's mesh while it is made.
struct MapSurfaces {
    std::optional<std::string> shadow_text;  // none before the first frame
    std::optional<TextureId> shadow_texture;  // none: no shadows are drawn
    std::string floor_text;
    std::string wall_text;
    std::string sky_text;
    std::optional<WorldMeshJob> world_mesh;  // the loaded map's mesh while it is made
};

// The preview the frame draws.
struct CurrentPreview {
    PreviewRequest request;
    // The loader's error text, or where the model is: the player model
    // list for a player model, the weapon cache for the other kinds.
    std::variant<std::string, std::size_t> model;
    float angle = 0;  // degrees, 0 <= angle < 360
    bool for_escape_menu = false;  // the escape menu's library asked, else the game menu's
};

// The library's model preview, and the weapon models loaded for it.
struct PreviewState {
    std::optional<CurrentPreview> current;
    std::vector<std::pair<std::string, WeaponModel>> weapon_cache;  // by name as asked; grows only
};

// A look of the window in a game.
struct WindowMode {
    enum class Kind : std::uint8_t { borderless, fullscreen, windowed };
    Kind kind = Kind::borderless;
    DisplayRequest resolution;  // for fullscreen: none keeps the desktop's mode
    bool operator==(const WindowMode&) const = default;
};

// What a frame wants: the menu look (none) or a game look.
using WantedLook = std::optional<WindowMode>;

// The display record the client keeps for its whole run.
struct DisplayStep {
    std::optional<WantedLook> applied;  // none until the first frame applied one
    std::optional<WindowRect> saved_menu_rect;
    DisplayState state;
};

}  // namespace varlo
