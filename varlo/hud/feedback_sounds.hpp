#pragma once

// The sounds the client makes up from changes in the game state: nothing of
// it comes from the server as a sound. Each frame compares this frame's
// counters and players with the last frame's: the player's own hits, knife
// swings and damage dealt (with the hit sounds), bodies that burst, everyone's
// knife swings, and per player respawn, death, teleport, jumps and jump pads,
// landings, footsteps, pain and the start of fire; a hum loops at every
// player firing the lightning gun. The state is kept also without a sound
// output, so sound coming back never replays what happened meanwhile.
//
// The state kept for the run is FeedbackSounds (records/hud_records.hpp).
// Entry points: the pure rules
// (hit_sound_index, hit_sound_pitch, hit_volume, distance_gain,
// footstep_slot, pain_slot, landing_slot), track_player_sounds (the
// per-player tracker), player_sound_model, feedback_sound_inputs (what a
// frame's sounds are made from) and feedback_sounds_step (the
// whole frame step).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/instant.hpp"
#include "varlo/feedback/hit_particles.hpp"
#include "varlo/hud/records/hud_records.hpp"
#include "varlo/players/model_list.hpp"
#include "varlo/players/model_slots.hpp"
#include "world/vec.hpp"

namespace varlo {

struct ClientApp;

struct PlayerSoundInput {
    bool has_health = false;
    std::int32_t health = 0;
    Vec3 position;
    Vec3 velocity;
    bool on_ground = false;
    bool crouched = false;
    bool dead = false;
    bool firing = false;  // the lightning gun
    std::uint8_t client = 0;
};

// A slot (by its file cvar, such as "snd_jump") to play for a client there.
struct SoundEvent {
    std::string_view slot;
    Vec3 position;
    std::uint8_t client = 0;

    friend bool operator==(const SoundEvent&, const SoundEvent&) = default;
};

// What the tracker asks of the map and the models.
struct SoundWorld {
    // Whether a jump pad's brush touches the player box at the position.
    std::function<bool(Vec3)> on_jump_pad;
    // The surface flags of what is under the player box at the position (0
    // when nothing is).
    std::function<std::uint32_t(Vec3)> floor_flags;
    // The footsteps word of the model the client is drawn with.
    std::function<std::string_view(std::uint8_t)> footsteps_word;
};

inline constexpr float sound_hearing_distance = 1000;
inline constexpr float footstep_interval_ms = 320;
inline constexpr float footstep_min_speed = 150;
inline constexpr float max_sound_dt_ms = 250;
inline constexpr Vec3 sound_box_mins{-15, -15, -24};
inline constexpr Vec3 sound_box_maxs{15, 15, 32};

// k of "snd_hit{k}": min(delta / 25, 3) for a delta of at least 1.
std::uint32_t hit_sound_index(std::int64_t delta);
// 1.3 for tiny hits down to 0.8 at 100 damage and above.
float hit_sound_pitch(std::int64_t delta);
// s_hitvolume clamped to 0..1 (NaN counts as 0).
float hit_volume(float s_hitvolume);
// 1 − distance / 1000, never below 0.
float distance_gain(Vec3 listener, Vec3 position);
// The footstep slot for the floor's surface flags and the model's
// footsteps word; none for a floor without footsteps.
std::optional<std::string_view> footstep_slot(std::uint32_t surface_flags, std::string_view footsteps_word);
// "snd_pain25" .. "snd_pain100" by min(health / 25, 3).
std::string_view pain_slot(std::int32_t health);
// Hard landing, landing or none by the vertical speed before landing.
std::optional<std::string_view> landing_slot(float old_vertical_speed);

// The per-player tracker: states of clients missing from `inputs` are
// dropped, new clients recorded silently, the others' events appended in
// order. `dt_ms` is capped at 250.
void track_player_sounds(std::map<std::uint8_t, PlayerSoundState>& states, std::span<const PlayerSoundInput> inputs,
                         float dt_ms, const SoundWorld& world, std::vector<SoundEvent>& events);

struct PlayerSoundModel {
    std::string name;
    std::string footsteps = "normal";
};

// The model the client is drawn with and its footsteps word; an empty name
// and "normal" when that is no loaded model.
PlayerSoundModel player_sound_model(const PlayerModelList& models, const ModelSlots& slots, std::uint8_t client,
                                    std::uint8_t own_client);

// Where the damage dealt changed: the damage numbers take the change.
void damage_numbers_changed(ClientApp& app, std::int64_t delta, std::optional<std::uint8_t> target);

// What the frame's sounds are made from, all read before the first plays.
struct FeedbackSoundInputs {
    Instant now{};
    float dt_ms = 0;
    std::optional<LocalSoundValues> own_counters;
    std::uint8_t own = 0;                   // the player's own client number
    std::uint8_t viewed = 0;                // whose eyes the view uses
    std::vector<PlayerSoundInput> players;  // the other players, then the viewed one
    Vec3 listener;
};

FeedbackSoundInputs feedback_sound_inputs(const ClientApp& app);

// The whole frame step, after the other players and the player models.
void feedback_sounds_step(ClientApp& app, const FeedbackSoundInputs& inputs);

// The same with this frame's inputs.
void feedback_sounds_step(ClientApp& app);

}  // namespace varlo
