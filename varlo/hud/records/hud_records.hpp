#pragma once

// What the HUD's steps keep from one frame to the next: the run timer, the
// fps text and the crosshair image (HudMemory), the damage numbers and the
// last hit, the crosshair label, and the feedback sounds' last counters and
// players. Records only; the steps of varlo/hud fill them, and each frame
// they make the HudState (hud_state.hpp) the overlays draw.
// Entry points: RunTimer, FpsStats, CrosshairCache, HudMemory,
// DamageNumber, DamageNumbers, TargetLabels, LocalSoundValues,
// PlayerSoundState, FeedbackSounds.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/instant.hpp"
#include "render/ui_pass.hpp"
#include "varlo/hud/records/hud_state.hpp"
#include "world/vec.hpp"

namespace varlo {

// The practice run timer: armed where the player spawned or went back to a
// saved position, running from the first move of more than one unit.
struct RunTimer {
    bool armed = false;
    bool running = false;
    Vec3 start_point;                 // only x and y are compared
    std::uint64_t start_time_us = 0;  // game time when the run started
    std::uint8_t spawn_count = 0;
    bool operator==(const RunTimer&) const = default;
};

// The fps text, remade at most every half second.
struct FpsStats {
    std::optional<Instant> refreshed;
    std::string text;
};

// The crosshair image as last looked at, and its hand-over to the UI.
struct CrosshairCache {
    std::optional<std::string> name;  // cg_crosshairimage as last looked at
    bool image_loaded = false;        // the UI holds the crosshair texture
    // What the next UI frame must hand over: a new image, or the release of
    // the old one.
    std::optional<UiImage> upload;
    bool release = false;
};

// What the HUD keeps from frame to frame.
struct HudMemory {
    RunTimer run_timer;
    FpsStats fps_stats;
    CrosshairCache crosshair;
};

// One floating damage number of the hit feedback.
struct DamageNumber {
    bool placed = false;
    Vec3 position;
    Instant created{};
    Instant updated{};
    std::int32_t damage = 0;
    Vec3 velocity;  // units per second
    bool pops = false;  // one number per hit
    std::uint8_t target = 0;
};

// The hit feedback's numbers, one per hit or per target.
struct DamageNumbers {
    std::vector<DamageNumber> numbers;  // in creation order
    std::uint32_t pop_count = 0;
    // The last damage change, for the crosshair's style (its time is the
    // feedback sounds' last hit), and the sparks of the HUD step.
    std::int32_t last_delta = 0;
    std::optional<std::uint8_t> hit_this_frame;  // taken by the HUD step
};

// The crosshair label as last refreshed.
struct TargetLabels {
    std::optional<TargetLabel> crosshair;
    Instant refreshed{};
};

// The previous frame's own counters; none before the first frame with a
// source or a local player.
struct LocalSoundValues {
    std::uint16_t hit_counter = 0;
    std::uint8_t knife_swing_counter = 0;
    std::uint32_t damage_dealt = 0;
    std::optional<std::uint8_t> damage_target;
};

// The shortest time between two pain sounds of one player.
inline constexpr float pain_interval_ms = 500;

// One player as the sound tracker last saw him.
struct PlayerSoundState {
    Vec3 position;
    Vec3 velocity;
    bool on_ground = false;
    bool dead = false;
    bool firing = false;
    std::int32_t health = 0;
    bool has_health = false;
    float footstep_ms = 0;
    float since_pain_ms = pain_interval_ms;
    float climb = 0;  // units per second gained in the air
    bool climb_sound_done = false;
};

// What the feedback sounds remember for the run.
struct FeedbackSounds {
    std::optional<LocalSoundValues> previous;
    std::map<std::uint8_t, std::uint8_t> swing_counters;  // by client number; never forgotten
    std::map<std::uint8_t, PlayerSoundState> players;     // by client number
    std::optional<Instant> last_hit;                      // drives the crosshair's hit style
};

}  // namespace varlo
