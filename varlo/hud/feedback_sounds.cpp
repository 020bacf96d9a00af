/*
 * Turns differences between two frames into sounds to play. feedback_sound_inputs first reads the
 * counters, the players and the listener; feedback_sounds_step then plays the own-counter sounds
 * at once, collects events from burst bodies, knife swings and the player tracker in one list, and
 * plays that list with a gain by distance. The lightning hum comes last, as a set of loops rebuilt
 * per frame. What was seen before lives in app.feedback_sounds, so the step belongs once in each
 * frame, and a client seen for the first time is recorded without a sound.
 */
#include "varlo/hud/feedback_sounds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/mixer.hpp"
#include "audio/sound_slots.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/hud/damage_numbers.hpp"
#include "varlo/interpolation/other_players.hpp"
#include "varlo/players/player_scene.hpp"
#include "world/trace.hpp"

namespace varlo {

namespace {

// Upward speed gained in the air, summed over frames, at which a jump or jump pad sound is due
// without a takeoff from the ground.
constexpr float pad_climb_threshold = 100;
constexpr float leave_ground_speed = 50;
constexpr float hard_landing_fall = 40;
constexpr float landing_fall = 7;
constexpr float teleport_margin = 128;

constexpr std::uint32_t surface_no_steps = 0x2000;
constexpr std::uint32_t surface_metal = 0x1000;
constexpr std::uint32_t surface_wood = 0x100000;
constexpr std::uint32_t surface_snow = 0x80000;
constexpr std::uint32_t surface_flesh = 0x40;

float horizontal_speed(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Steps 2 and on for a client already tracked.
void player_events(PlayerSoundState& state, const PlayerSoundInput& in, float dt_ms, const SoundWorld& world,
                   std::vector<SoundEvent>& events) {
    // The copy is taken before the fields are overwritten, and the state is brought up to date
    // before the first return. The comparisons below read the copy against the input, so a frame
    // that ends early still leaves the right basis for the next one.
    const PlayerSoundState old = state;
    state.position = in.position;
    state.velocity = in.velocity;
    state.on_ground = in.on_ground;
    state.dead = in.dead;
    state.firing = in.firing;
    state.has_health = in.has_health;
    // Unknown health keeps the last number but clears has_health, so the pain check stays silent
    // until two frames in a row carry health.
    if (in.has_health) state.health = in.health;
    state.since_pain_ms += dt_ms;
    const auto event = [&](std::string_view slot, Vec3 at) { events.push_back({slot, at, in.client}); };

    if (old.dead && in.dead) return;
    // Respawn and death end the frame here, ahead of the distance test, so the move from the body
    // to the spawn point isn't also heard as a teleport.
    if (old.dead) return event("snd_respawn", in.position);
    if (in.dead) return event("snd_death", in.position);
    // The farthest move that still counts as motion: twice the distance at the faster of the two
    // speeds, plus the margin. At 16 ms and 320 units per second that is 10.24 + 128 = 138.24
    // units.
    const float reach = dt_ms * std::max(length(old.velocity), length(in.velocity)) / 1000.0f * 2.0f + teleport_margin;
    if (length(in.position - old.position) > reach) {
        event("snd_teleout", old.position);
        event("snd_telein", in.position);
        state.footstep_ms = 0;
        return;
    }
    const auto jump_slot = [&]() -> std::string_view {
        // Both positions are tested, since the player may have touched the pad in the last frame
        // and be clear of it in this one. Without a map to ask, the plain jump sound is used.
        const bool pad = world.on_jump_pad && (world.on_jump_pad(old.position) || world.on_jump_pad(in.position));
        return pad ? "snd_jumppad" : "snd_jump";
    };
    // Takeoff needs upward speed above 50, so walking off a ledge makes no jump sound. It also
    // restarts the climb sum, which keeps the speed of the jump itself out of it.
    if (old.on_ground && !in.on_ground && in.velocity.z > leave_ground_speed) {
        event(jump_slot(), in.position);
        state.climb = 0;
        state.climb_sound_done = false;
    } else if (!in.on_ground) {
        const float growth = in.velocity.z - old.velocity.z;
        if (growth > 0) {
            // Catches a push upwards in mid-air. Vertical speeds of 0, 60 and 120 in successive
            // airborne frames add 60 twice, and the sum of 120 passes 100 in the last one. The
            // flag holds back a repeat until a frame without gain resets both.
            state.climb += growth;
            if (state.climb >= pad_climb_threshold && !state.climb_sound_done) {
                state.climb_sound_done = true;
                event(jump_slot(), in.position);
            }
        } else {
            state.climb = 0;
            state.climb_sound_done = false;
        }
    }
    if (!old.on_ground && in.on_ground) {
        // Judged by the speed of the last airborne frame, because the velocity after touching down
        // needn't show the fall any more.
        if (const std::optional<std::string_view> landing = landing_slot(old.velocity.z)) event(*landing, in.position);
    }
    if (in.on_ground && !in.crouched && horizontal_speed(in.velocity) > footstep_min_speed) {
        state.footstep_ms += dt_ms;
        if (state.footstep_ms >= footstep_interval_ms) {
            // Subtracting keeps the remainder, so the rhythm doesn't depend on the frame rate:
            // seven frames of 50 ms reach 350, one step is due and 30 ms carry over. The time step
            // is at most 250 ms, below the interval, so one step per frame is enough to keep the
            // timer under 320.
            state.footstep_ms -= footstep_interval_ms;
            const std::uint32_t flags = world.floor_flags ? world.floor_flags(in.position) : 0;
            const std::string_view word = world.footsteps_word ? world.footsteps_word(in.client) : "normal";
            if (const std::optional<std::string_view> step = footstep_slot(flags, word)) event(*step, in.position);
        }
    } else {
        // Standing, crouching, slowing down or leaving the ground throws away the time gathered,
        // so the first step comes a full interval after running starts again.
        state.footstep_ms = 0;
    }
    // Health below 1 is left to the death sound. A loss within the pain interval is silent and
    // doesn't restart the timer, and as the stored health has already moved on, it isn't made up
    // for later.
    if (in.has_health && old.has_health && in.health < old.health && in.health >= 1 &&
        state.since_pain_ms >= pain_interval_ms) {
        state.since_pain_ms = 0;
        event(pain_slot(in.health), in.position);
    }
    if (!old.firing && in.firing) event("snd_lgstart", in.position);
}

const audio::SoundSlot* slot_named(std::string_view file_cvar) {
    for (const audio::SoundSlot& slot : audio::sound_slots()) {
        if (slot.file_cvar == file_cvar) return &slot;
    }
    return nullptr;
}

float number(const ClientApp& app, CvarHandle handle) { return app.console[handle].number; }

audio::AudioOutput* output_of(ClientApp& app) { return app.audio_output ? &*app.audio_output : nullptr; }

// A name that matches no slot plays nothing.
void play_slot(ClientApp& app, std::string_view file_cvar, std::string_view model, float gain) {
    const audio::SoundSlot* slot = slot_named(file_cvar);
    if (slot == nullptr) return;
    audio::play_sound_slot(app.sound_cache, output_of(app), app.game_files, app.console, *slot, model, gain);
}

// The counters of step 1: the snapshot's in a game, else the local game's
// own player's; none without either.
std::optional<LocalSoundValues> own_counters(const ClientApp& app) {
    if (app.situation.in_game) {
        const SnapshotValues& v = app.server_view.values;
        return LocalSoundValues{v.hit_counter, v.knife_swing_counter, v.damage_dealt, v.damage_target};
    }
    if (!app.game) return LocalSoundValues{};
    const Player* own = player(*app.game, 0);
    if (own == nullptr) return LocalSoundValues{};
    std::optional<std::uint8_t> target;
    // A target of 255 or above is dropped, since 255 stands for no target in
    // damage_numbers_changed and larger numbers don't fit the type.
    if (own->last_hit && *own->last_hit < std::numeric_limits<std::uint8_t>::max()) {
        target = static_cast<std::uint8_t>(*own->last_hit);
    }
    // The hit count keeps only its low 16 bits, which is enough because own_sounds tests it for a
    // difference, not for its size.
    return LocalSoundValues{static_cast<std::uint16_t>(own->hits), own->knife_attacks, own->damage_dealt, target};
}

// cg_hitsound picks the manner: 1 takes one of four slots by damage, 2 plays the file of
// cg_hitsoundfile with a pitch that falls with damage, 3 plays it at its own pitch, and other
// values are silent. Fractions are cut off, so 1.9 acts as 1.
void hit_sound(ClientApp& app, std::int64_t delta) {
    if (delta < 1) return;
    const float mode = number(app, app.cvars.cg_hitsound);
    const int hitsound = std::isfinite(mode) ? static_cast<int>(mode) : 0;
    const float volume = hit_volume(number(app, app.cvars.s_hitvolume));
    if (hitsound == 1) {
        constexpr std::string_view stems[4] = {"snd_hit0", "snd_hit1", "snd_hit2", "snd_hit3"};
        play_slot(app, stems[hit_sound_index(delta)], audio::fallback_model, volume);
        return;
    }
    if (hitsound != 2 && hitsound != 3) return;
    audio::AudioOutput* output = output_of(app);
    if (output == nullptr || volume <= 0) return;
    Result<audio::SharedSound> sound =
        audio::load_sound(app.sound_cache, app.console[app.cvars.cg_hitsoundfile].value, app.game_files);
    // The first test is for a failed load, the second for a load that gave no sound.
    if (!sound || !*sound) return;
    audio::play_sound(output->mixer(), *sound, volume, hitsound == 2 ? hit_sound_pitch(delta) : 1.0f);
}

void own_sounds(ClientApp& app, std::optional<LocalSoundValues> now_values, Instant now) {
    FeedbackSounds& sounds = app.feedback_sounds;
    if (!now_values) return;
    const bool knife = app.local_view.weapon == 1;
    // The first values only become the basis, so counters that are already high at that point
    // don't sound.
    if (sounds.previous) {
        const LocalSoundValues& old = *sounds.previous;
        if (now_values->hit_counter != old.hit_counter) {
            // The time is kept for the crosshair's hit style, which hit_feedback_step works out
            // from it, and is set with whatever weapon is held.
            sounds.last_hit = now;
            if (knife) play_slot(app, "snd_knifehit", audio::fallback_model, 1.0f);
        }
        if (now_values->knife_swing_counter != old.knife_swing_counter) {
            play_slot(app, "snd_knifeswing", audio::fallback_model, 1.0f);
        }
        if (now_values->damage_dealt != old.damage_dealt) {
            // Both sides are widened before subtracting so the difference can't overflow. It may
            // be negative: the damage numbers still take it, while hit_sound ignores anything
            // below 1.
            const std::int64_t delta =
                std::int64_t{now_values->damage_dealt} - std::int64_t{old.damage_dealt};
            damage_numbers_changed(app, delta, now_values->damage_target);
            if (app.local_view.weapon == 0) play_slot(app, "snd_lghit", audio::fallback_model, 1.0f);
            hit_sound(app, delta);
        }
    }
    // Must stay after the comparisons, because old refers to this very object and would otherwise
    // equal the new values.
    sounds.previous = now_values;
}

bool viewing_free_flight(const ClientApp& app) {
    return app.situation.spectator_view && !app.server_view.followed_record;
}

// Without a server source the answer is 0, the same player number own_counters reads in a local
// game.
std::uint8_t own_client_number(const ClientApp& app) {
    if (!has_source(app.server_view)) return 0;
    return own_server_client(app.server_view).value_or(0);
}

std::uint8_t viewed_client_number(const ClientApp& app) {
    if (app.server_view.followed_record) return app.server_view.followed_record->slot;
    return own_client_number(app);
}

// Builds one input per client. The viewed client is skipped among the others and added last from
// the local view, so he can't appear twice; in free flight there is no viewed body and nobody is
// added for him.
std::vector<PlayerSoundInput> sound_inputs(const ClientApp& app, std::uint8_t viewed) {
    std::vector<PlayerSoundInput> inputs;
    const bool online = has_source(app.server_view);
    for (const EntityState& e : app.viewed_players.other_players) {
        if (e.slot == viewed) continue;
        PlayerSoundInput in{false, 0, e.origin, e.velocity, e.on_ground, e.crouched, e.dead, e.firing, e.slot};
        if (online) {
            const auto item = std::ranges::find(app.server_view.items, e.slot, &SnapshotItem::slot);
            // A player without a snapshot item keeps has_health false, so he can be heard moving
            // but not in pain.
            if (item != app.server_view.items.end()) in = {true, item->health, e.origin, e.velocity, e.on_ground,
                                                           e.crouched, e.dead, e.firing, e.slot};
        } else if (app.game) {
            if (const Player* p = player(*app.game, e.slot)) {
                in.has_health = true;
                in.health = p->health;
            }
        }
        inputs.push_back(in);
    }
    if (!viewing_free_flight(app)) {
        const MoveState& v = app.local_view;
        // A followed player's fire comes from his record. For the own player it is worked out from
        // the held attack button, with weapon 0 and the view not locked.
        const bool firing = app.server_view.followed_record ? app.server_view.followed_record->firing
                                                            : !v.locked && app.held.attack && v.weapon == 0;
        inputs.push_back({true, app.viewed_players.shown_health, v.origin, v.velocity, v.on_ground, v.crouched,
                          v.locked, firing, viewed});
    }
    return inputs;
}

// "bodygone": the nearest body of the client within reach bursts, and the
// burst is heard.
void burst_bodies(ClientApp& app, std::vector<SoundEvent>& events, Instant now) {
    for (const GoneBody& gone : app.gone_bodies) {
        const auto client = static_cast<std::uint8_t>(gone.slot);
        (void)remove_gone_body(app.frame_models.players, client, gone.position, app.beams.sparks, now);
        // The event is added whatever the removal returned, so the sound doesn't depend on a drawn
        // body having been found.
        events.push_back({"snd_bodypop", gone.position, client});
    }
}

void others_swings(ClientApp& app, std::vector<SoundEvent>& events) {
    auto& counters = app.feedback_sounds.swing_counters;
    for (const EntityState& e : app.viewed_players.other_players) {
        // try_emplace stores the counter at first sight and leaves a known one alone, so a new
        // player's earlier swings stay silent. Several swings between two frames give one sound.
        const auto [entry, added] = counters.try_emplace(e.slot, e.knife_attacks);
        if (added || entry->second == e.knife_attacks) continue;
        entry->second = e.knife_attacks;
        events.push_back({"snd_knifeswing", e.origin, e.slot});
    }
}

// The functions returned refer to app and to its map, so they may be used only while both stay in
// place, as within one frame step. Without a local game the two map questions stay empty, and
// player_events then takes no pad and surface flags of 0.
SoundWorld sound_world(const ClientApp& app, std::uint8_t own) {
    SoundWorld world;
    world.footsteps_word = [&app, own](std::uint8_t client) -> std::string_view {
        const auto index = model_for_player(app.frame_models.slots, app.player_models.size(), client, own);
        if (!index || *index >= app.player_models.size()) return "normal";
        return app.player_models[*index].footsteps;
    };
    if (!app.game) return world;
    const World* map = &app.game->world;
    world.on_jump_pad = [map](Vec3 at) {
        for (const JumpPad& pad : map->jump_pads) {
            for (const Brush& brush : pad.brushes) {
                // Start and end are the same point, so the trace is an overlap test of the player
                // box against the brush.
                if (trace_brush(brush, at, at, sound_box_mins, sound_box_maxs).kind != BrushTrace::Kind::Miss) {
                    return true;
                }
            }
        }
        return false;
    };
    world.floor_flags = [map](Vec3 at) {
        // Looks 4 units down from the box; a fraction below 1 means something was hit on the way.
        const TraceResult hit = map->trace(at, at - Vec3{0, 0, 4}, sound_box_mins, sound_box_maxs);
        return hit.fraction < 1 ? hit.surface_flags : 0u;
    };
    return world;
}

float event_gain(std::uint8_t client, std::uint8_t viewed, Vec3 listener, Vec3 at) {
    return client == viewed ? 1.0f : distance_gain(listener, at);
}

void hum_loops(ClientApp& app, std::span<const PlayerSoundInput> inputs, std::uint8_t viewed, Vec3 listener,
               std::uint8_t own) {
    audio::AudioOutput* output = output_of(app);
    if (output == nullptr) return;
    const audio::SoundSlot* hum = slot_named("snd_lghum");
    std::vector<audio::LoopRequest> loops;
    for (const PlayerSoundInput& in : inputs) {
        if (!in.firing || in.dead || hum == nullptr) continue;
        const float volume = event_gain(in.client, viewed, listener, in.position) *
                             audio::sound_slot_volume(*hum, app.console);
        // Written as a negation so that a NaN volume is dropped too.
        if (!(volume > 0)) continue;
        const PlayerSoundModel model = player_sound_model(app.player_models, app.frame_models.slots, in.client, own);
        audio::SharedSound sound =
            audio::load_sound_slot_file(app.sound_cache, app.game_files, app.console, *hum, model.name);
        if (sound) loops.push_back({sound, in.client, volume});
    }
    // Called even with an empty list, so the mixer also learns of a frame in which nobody fires.
    audio::set_loops(output->mixer(), loops);
}

}  // namespace

// The clamp comes before the cast, so a negative delta gives 0 and not a huge index. A delta of 60
// gives 60 / 25 = 2, and 300 gives 12, cut to 3.
std::uint32_t hit_sound_index(std::int64_t delta) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(delta / 25, 0, 3));
}

// A delta of 50 gives 1.3 - 0.25 = 1.05.
float hit_sound_pitch(std::int64_t delta) {
    const auto capped = static_cast<float>(std::clamp<std::int64_t>(delta, 0, 100));
    return 1.3f - 0.5f * capped / 100.0f;
}

float hit_volume(float s_hitvolume) { return std::isnan(s_hitvolume) ? 0.0f : std::clamp(s_hitvolume, 0.0f, 1.0f); }

float distance_gain(Vec3 listener, Vec3 position) {
    return std::max(0.0f, 1.0f - length(position - listener) / sound_hearing_distance);
}

// The order decides when several flags are set: no steps beats them all, and metal beats snow. The
// model's word counts only on a floor with none of these flags, and an unknown word gets the plain
// step.
std::optional<std::string_view> footstep_slot(std::uint32_t surface_flags, std::string_view footsteps_word) {
    if (surface_flags & surface_no_steps) return std::nullopt;
    if (surface_flags & surface_metal) return "snd_stepmetal";
    if (surface_flags & surface_wood) return "snd_stepwood";
    if (surface_flags & surface_snow) return "snd_stepsnow";
    if (surface_flags & surface_flesh) return "snd_stepflesh";
    if (footsteps_word == "energy") return "snd_stepenergy";
    if (footsteps_word == "flesh") return "snd_stepflesh";
    if (footsteps_word == "boot") return "snd_stepboot";
    if (footsteps_word == "mech") return "snd_stepmech";
    return "snd_step";
}

// The number in the name is the upper end of the band: health 60 gives index 2, "snd_pain75",
// while 20 gives "snd_pain25" and 75 or more "snd_pain100".
std::string_view pain_slot(std::int32_t health) {
    constexpr std::string_view stems[4] = {"snd_pain25", "snd_pain50", "snd_pain75", "snd_pain100"};
    return stems[std::clamp(health / 25, 0, 3)];
}

std::optional<std::string_view> landing_slot(float old_vertical_speed) {
    // Upward speed counts as no fall. The square makes the result rise steeply: -200 gives 4 and
    // no sound, -300 gives 9 and a landing, -700 gives 49 and a hard landing.
    const float down = std::min(old_vertical_speed, 0.0f);
    const float fall = down * down * 0.0001f;
    if (fall > hard_landing_fall) return "snd_hardland";
    if (fall > landing_fall) return "snd_land";
    return std::nullopt;
}

void track_player_sounds(std::map<std::uint8_t, PlayerSoundState>& states, std::span<const PlayerSoundInput> inputs,
                         float dt_ms, const SoundWorld& world, std::vector<SoundEvent>& events) {
    const float dt = std::clamp(dt_ms, 0.0f, max_sound_dt_ms);
    // Forgetting absent clients means one who comes back elsewhere is recorded anew, without a
    // teleport sound between the two places.
    std::erase_if(states, [&](const auto& entry) {
        return std::ranges::find(inputs, entry.first, &PlayerSoundInput::client) == inputs.end();
    });
    for (const PlayerSoundInput& in : inputs) {
        const auto [state, added] = states.try_emplace(in.client);
        if (added) {
            state->second = PlayerSoundState{in.position, in.velocity, in.on_ground, in.dead, in.firing,
                                             in.health,   in.has_health};
            continue;
        }
        player_events(state->second, in, dt, world, events);
    }
}

PlayerSoundModel player_sound_model(const PlayerModelList& models, const ModelSlots& slots, std::uint8_t client,
                                    std::uint8_t own_client) {
    const std::optional<std::size_t> index = model_for_player(slots, models.size(), client, own_client);
    if (!index || *index >= models.size()) return {};
    return {models[*index].name, models[*index].footsteps};
}

void damage_numbers_changed(ClientApp& app, std::int64_t delta, std::optional<std::uint8_t> target) {
    // No target reads as the header's 255, which no player record carries: such
    // a number is never placed, so never shown.
    const auto clamped = std::clamp<std::int64_t>(delta, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max());
    add_damage_number(app, static_cast<std::int32_t>(clamped), target.value_or(255));
}

FeedbackSoundInputs feedback_sound_inputs(const ClientApp& app) {
    FeedbackSoundInputs inputs;
    inputs.now = app.frame_start;
    inputs.dt_ms = std::chrono::duration<float, std::milli>(app.frame_dt).count();
    inputs.own_counters = own_counters(app);
    inputs.own = own_client_number(app);
    inputs.viewed = viewed_client_number(app);
    // Needs the viewed number from the line before, to leave that client out of the others.
    inputs.players = sound_inputs(app, inputs.viewed);
    inputs.listener = app.local_view.origin;
    return inputs;
}

void feedback_sounds_step(ClientApp& app, const FeedbackSoundInputs& inputs) {
    own_sounds(app, inputs.own_counters, inputs.now);
    std::vector<SoundEvent> events;
    burst_bodies(app, events, inputs.now);
    others_swings(app, events);
    // The tracker only appends events, so playing them stays in one place below, and the temporary
    // SoundWorld lives until the call is over.
    track_player_sounds(app.feedback_sounds.players, inputs.players, inputs.dt_ms, sound_world(app, inputs.own),
                        events);
    for (const SoundEvent& event : events) {
        const PlayerSoundModel model =
            player_sound_model(app.player_models, app.frame_models.slots, event.client, inputs.own);
        play_slot(app, event.slot, model.name, event_gain(event.client, inputs.viewed, inputs.listener, event.position));
    }
    hum_loops(app, inputs.players, inputs.viewed, inputs.listener, inputs.own);
}

void feedback_sounds_step(ClientApp& app) { feedback_sounds_step(app, feedback_sound_inputs(app)); }

}  // namespace varlo
