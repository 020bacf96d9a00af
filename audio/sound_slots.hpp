#pragma once

// The client's 34 sound slots: one per kind of game event, each with its
// default files and three cvars (a replacement file, the slot's volume, a
// mute switch), and the calls that turn a slot into a sound in the mixer.
//
// Entry points: sound_slots (the constant table, in cvar order),
// register_sound_slot_cvars, sound_slot_volume, load_sound_slot_file and
// play_sound_slot. Nothing is reported: a replacement that does not load
// falls back to the defaults, a model's missing default to the "keel"
// model's file, and a slot with nothing loadable stays silent.

#include <array>
#include <span>
#include <string_view>

#include "audio/output.hpp"
#include "audio/sound_file.hpp"
#include "common/console.hpp"
#include "common/game_files.hpp"

namespace varlo::audio {

struct SoundSlot {
    std::string_view label;
    std::string_view group;
    std::span<const std::string_view> default_files;  // "*" stands for a player model's name
    std::string_view file_cvar;
    std::string_view volume_cvar;
    std::string_view mute_cvar;
};

inline constexpr std::size_t sound_slot_count = 34;
// The model whose files stand in when a model lacks one.
inline constexpr std::string_view fallback_model = "keel";

const std::array<SoundSlot, sound_slot_count>& sound_slots();

// The three cvars of every slot, slot by slot in table order.
void register_sound_slot_cvars(Console& console);

// 0 while muted (a NaN mute counts as on), else the volume cvar clamped to
// 0..1 (1 when there is no such cvar).
float sound_slot_volume(const SoundSlot& slot, const Console& console);

// The replacement file when it loads, else one of the defaults picked by the
// cache's generator, for the model (or "keel"), then for "keel"; none when
// nothing loads.
SharedSound load_sound_slot_file(SoundCache& cache, GameFiles& files, const Console& console, const SoundSlot& slot,
                                 std::string_view model);

// Starts the slot's sound at its volume × gain and pitch 1; nothing without
// sound output or at a volume not above 0.
void play_sound_slot(SoundCache& cache, AudioOutput* output, GameFiles& files, const Console& console,
                     const SoundSlot& slot, std::string_view model, float gain);

}  // namespace varlo::audio
