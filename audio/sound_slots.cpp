/*
 * Connects game events to sounds through a constant table whose rows name default files and three
 * cvars. Playing a slot works out its volume first and goes on to the files only if something
 * would be heard. The file is then chosen in steps: the player's replacement, a drawn default for
 * the given model, and the same default for the fallback model. Loading goes through the shared
 * SoundCache, which also holds the generator for the draw. The cvars are looked up by name on each
 * call, so a changed value counts from the next play.
 */
#include "audio/sound_slots.hpp"

#include <string>

#include "audio/mixer.hpp"
#include "common/cvar.hpp"
#include "common/text.hpp"
#include "common/xorshift64.hpp"

namespace varlo::audio {
namespace {

// The lists are arrays at namespace scope because a SoundSlot holds only a span over them; storage
// that ended earlier would leave the table pointing at nothing.
constexpr std::string_view snd_hit0_files[] = {"sound/feedback/hit0.ogg"};
constexpr std::string_view snd_hit1_files[] = {"sound/feedback/hit1.ogg"};
constexpr std::string_view snd_hit2_files[] = {"sound/feedback/hit2.ogg"};
constexpr std::string_view snd_hit3_files[] = {"sound/feedback/hit3.ogg"};
constexpr std::string_view snd_knifeswing_files[] = {"sound/weapons/melee/fstrun.ogg"};
constexpr std::string_view snd_knifehit_files[] = {"sound/weapons/melee/fstatck.ogg"};
constexpr std::string_view snd_switch_files[] = {"sound/weapons/change.ogg"};
constexpr std::string_view snd_lgstart_files[] = {"sound/weapons/lightning/lg_fire.ogg"};
constexpr std::string_view snd_lghum_files[] = {"sound/weapons/lightning/lg_hum.ogg"};
// One of these is drawn at each load. Only the drawn file is tried, so if one entry could not be
// loaded, the slot would be silent whenever that entry came up, even with the others present.
constexpr std::string_view snd_lghit_files[] = {"sound/weapons/lightning/lg_hit.ogg", "sound/weapons/lightning/lg_hit2.ogg", "sound/weapons/lightning/lg_hit3.ogg"};
constexpr std::string_view snd_bodypop_files[] = {"sound/misc/electrogib_01.ogg"};
// The draw is an index from 0 to 3, one less than the number in the file name: a remainder of 2
// plays step3.ogg.
constexpr std::string_view snd_step_files[] = {"sound/player/footsteps/step1.ogg", "sound/player/footsteps/step2.ogg", "sound/player/footsteps/step3.ogg", "sound/player/footsteps/step4.ogg"};
constexpr std::string_view snd_stepboot_files[] = {"sound/player/footsteps/boot1.ogg", "sound/player/footsteps/boot2.ogg", "sound/player/footsteps/boot3.ogg", "sound/player/footsteps/boot4.ogg"};
constexpr std::string_view snd_stepflesh_files[] = {"sound/player/footsteps/flesh1.ogg", "sound/player/footsteps/flesh2.ogg", "sound/player/footsteps/flesh3.ogg", "sound/player/footsteps/flesh4.ogg"};
constexpr std::string_view snd_stepmech_files[] = {"sound/player/footsteps/mech1.ogg", "sound/player/footsteps/mech2.ogg", "sound/player/footsteps/mech3.ogg", "sound/player/footsteps/mech4.ogg"};
constexpr std::string_view snd_stepenergy_files[] = {"sound/player/footsteps/energy1.ogg", "sound/player/footsteps/energy2.ogg", "sound/player/footsteps/energy3.ogg", "sound/player/footsteps/energy4.ogg"};
constexpr std::string_view snd_stepmetal_files[] = {"sound/player/footsteps/clank1.ogg", "sound/player/footsteps/clank2.ogg", "sound/player/footsteps/clank3.ogg", "sound/player/footsteps/clank4.ogg"};
constexpr std::string_view snd_stepwood_files[] = {"sound/player/footsteps/wood1.ogg", "sound/player/footsteps/wood2.ogg", "sound/player/footsteps/wood3.ogg", "sound/player/footsteps/wood4.ogg"};
constexpr std::string_view snd_stepsnow_files[] = {"sound/player/footsteps/snow1.ogg", "sound/player/footsteps/snow2.ogg", "sound/player/footsteps/snow3.ogg", "sound/player/footsteps/snow4.ogg"};
// The "*" is filled in at load time, so for the model "keel" this becomes
// sound/player/keel/jump1.wav.
constexpr std::string_view snd_jump_files[] = {"sound/player/*/jump1.wav"};
// Without a "*" the file is the same for every model, and the fallback step asks for this same
// path again.
constexpr std::string_view snd_land_files[] = {"sound/player/land1.ogg"};
constexpr std::string_view snd_hardland_files[] = {"sound/player/*/fall1.wav"};
constexpr std::string_view snd_jumppad_files[] = {"sound/world/jumppad.ogg"};
constexpr std::string_view snd_telein_files[] = {"sound/world/telein.ogg"};
constexpr std::string_view snd_teleout_files[] = {"sound/world/teleout.ogg"};
// Going by the labels in the table, the number in the name is the upper end of a health range:
// pain25 is for health under 25, and pain100 is for 75 and up.
constexpr std::string_view snd_pain25_files[] = {"sound/player/*/pain25_1.wav"};
constexpr std::string_view snd_pain50_files[] = {"sound/player/*/pain50_1.wav"};
constexpr std::string_view snd_pain75_files[] = {"sound/player/*/pain75_1.wav"};
constexpr std::string_view snd_pain100_files[] = {"sound/player/*/pain100_1.wav"};
// The number is drawn before the model is filled in. If death2 is drawn and the model has no such
// file, the fallback model's death2 is tried, not another of the model's own.
constexpr std::string_view snd_death_files[] = {"sound/player/*/death1.wav", "sound/player/*/death2.wav", "sound/player/*/death3.wav"};
// The same path as the teleport-in slot, so the cache gives both slots one shared Sound, while
// their volume, mute and replacement cvars stay separate.
constexpr std::string_view snd_respawn_files[] = {"sound/world/telein.ogg"};
constexpr std::string_view snd_menuclick_files[] = {"sound/misc/menu2.wav"};
constexpr std::string_view snd_chat_files[] = {"sound/player/talk.ogg"};

constexpr std::string_view file_help = "a sound file to play instead (e.g. sound/mine.wav; empty = the game's own)";
constexpr std::string_view volume_help = "this sound's own volume, 0 to 1 (on top of s_volume)";
constexpr std::string_view mute_help = "1 = this sound is muted (its volume is kept for when it's back)";

std::string with_model(std::string_view path, std::string_view model) {
    std::string result;
    for (char c : path) {
        if (c == '*') result += model;
        else result += c;
    }
    return result;
}

}  // namespace

const std::array<SoundSlot, sound_slot_count>& sound_slots() {
    // A static table, so the returned reference and pointers to its rows stay valid for the whole
    // run. The array size is fixed apart from the rows: a row too many does not compile, but a row
    // too few does and leaves a last slot with empty cvar names. Change sound_slot_count together
    // with the rows.
    static constexpr std::array<SoundSlot, sound_slot_count> slots{{
        SoundSlot{"hit under 25", "hitsounds", snd_hit0_files, "snd_hit0", "snd_hit0_vol", "snd_hit0_mute"},
        SoundSlot{"hit 25 to 49", "hitsounds", snd_hit1_files, "snd_hit1", "snd_hit1_vol", "snd_hit1_mute"},
        SoundSlot{"hit 50 to 74", "hitsounds", snd_hit2_files, "snd_hit2", "snd_hit2_vol", "snd_hit2_mute"},
        SoundSlot{"hit 75 and up", "hitsounds", snd_hit3_files, "snd_hit3", "snd_hit3_vol", "snd_hit3_mute"},
        SoundSlot{"swing", "knife", snd_knifeswing_files, "snd_knifeswing", "snd_knifeswing_vol", "snd_knifeswing_mute"},
        SoundSlot{"swing that hits", "knife", snd_knifehit_files, "snd_knifehit", "snd_knifehit_vol", "snd_knifehit_mute"},
        SoundSlot{"switch weapon", "weapons", snd_switch_files, "snd_switch", "snd_switch_vol", "snd_switch_mute"},
        SoundSlot{"fire start", "lightning gun", snd_lgstart_files, "snd_lgstart", "snd_lgstart_vol", "snd_lgstart_mute"},
        SoundSlot{"hum while firing", "lightning gun", snd_lghum_files, "snd_lghum", "snd_lghum_vol", "snd_lghum_mute"},
        SoundSlot{"beam hits a player", "lightning gun", snd_lghit_files, "snd_lghit", "snd_lghit_vol", "snd_lghit_mute"},
        SoundSlot{"body shot to pieces", "bodies", snd_bodypop_files, "snd_bodypop", "snd_bodypop_vol", "snd_bodypop_mute"},
        SoundSlot{"normal", "footsteps", snd_step_files, "snd_step", "snd_step_vol", "snd_step_mute"},
        SoundSlot{"boots", "footsteps", snd_stepboot_files, "snd_stepboot", "snd_stepboot_vol", "snd_stepboot_mute"},
        SoundSlot{"flesh", "footsteps", snd_stepflesh_files, "snd_stepflesh", "snd_stepflesh_vol", "snd_stepflesh_mute"},
        SoundSlot{"mech", "footsteps", snd_stepmech_files, "snd_stepmech", "snd_stepmech_vol", "snd_stepmech_mute"},
        SoundSlot{"energy", "footsteps", snd_stepenergy_files, "snd_stepenergy", "snd_stepenergy_vol", "snd_stepenergy_mute"},
        SoundSlot{"metal floor", "footsteps", snd_stepmetal_files, "snd_stepmetal", "snd_stepmetal_vol", "snd_stepmetal_mute"},
        SoundSlot{"wood floor", "footsteps", snd_stepwood_files, "snd_stepwood", "snd_stepwood_vol", "snd_stepwood_mute"},
        SoundSlot{"snow floor", "footsteps", snd_stepsnow_files, "snd_stepsnow", "snd_stepsnow_vol", "snd_stepsnow_mute"},
        SoundSlot{"jump", "movement", snd_jump_files, "snd_jump", "snd_jump_vol", "snd_jump_mute"},
        SoundSlot{"landing", "movement", snd_land_files, "snd_land", "snd_land_vol", "snd_land_mute"},
        SoundSlot{"hard landing", "movement", snd_hardland_files, "snd_hardland", "snd_hardland_vol", "snd_hardland_mute"},
        SoundSlot{"jump pad", "movement", snd_jumppad_files, "snd_jumppad", "snd_jumppad_vol", "snd_jumppad_mute"},
        SoundSlot{"teleport in", "movement", snd_telein_files, "snd_telein", "snd_telein_vol", "snd_telein_mute"},
        SoundSlot{"teleport out", "movement", snd_teleout_files, "snd_teleout", "snd_teleout_vol", "snd_teleout_mute"},
        SoundSlot{"hurt, health under 25", "player", snd_pain25_files, "snd_pain25", "snd_pain25_vol", "snd_pain25_mute"},
        SoundSlot{"hurt, health 25 to 49", "player", snd_pain50_files, "snd_pain50", "snd_pain50_vol", "snd_pain50_mute"},
        SoundSlot{"hurt, health 50 to 74", "player", snd_pain75_files, "snd_pain75", "snd_pain75_vol", "snd_pain75_mute"},
        SoundSlot{"hurt, health 75 and up", "player", snd_pain100_files, "snd_pain100", "snd_pain100_vol", "snd_pain100_mute"},
        SoundSlot{"death", "player", snd_death_files, "snd_death", "snd_death_vol", "snd_death_mute"},
        SoundSlot{"respawn", "player", snd_respawn_files, "snd_respawn", "snd_respawn_vol", "snd_respawn_mute"},
        SoundSlot{"click", "menu", snd_menuclick_files, "snd_menuclick", "snd_menuclick_vol", "snd_menuclick_mute"},
        SoundSlot{"point at", "menu", {}, "snd_menuhover", "snd_menuhover_vol", "snd_menuhover_mute"},
        SoundSlot{"chat message", "chat", snd_chat_files, "snd_chat", "snd_chat_vol", "snd_chat_mute"},
    }};
    return slots;
}

void register_sound_slot_cvars(Console& console) {
    // That makes 34 × 3 = 102 cvars. With these default values no replacement is set, the volume
    // is 1 and the slot is not muted.
    for (const SoundSlot& slot : sound_slots()) {
        register_cvar(console, slot.file_cvar, "", file_help);
        register_cvar(console, slot.volume_cvar, "1", volume_help);
        register_cvar(console, slot.mute_cvar, "0", mute_help);
    }
}

float sound_slot_volume(const SoundSlot& slot, const Console& console) {
    if (std::optional<CvarHandle> mute = find_cvar(console, slot.mute_cvar)) {
        // Written as "not equal to 0" so that NaN, which equals nothing, mutes the slot. The mute
        // is tested before the volume and never changes it, so unmuting brings the old volume
        // back.
        if (!(console[*mute].number == 0)) return 0.0f;
    }
    std::optional<CvarHandle> volume = find_cvar(console, slot.volume_cvar);
    if (!volume) return 1.0f;
    const float number = console[*volume].number;
    // A volume of 0.5 stays 0.5, 3 becomes 1, and -2 becomes 0. NaN fails the comparison and also
    // gives 0, so it never reaches std::min.
    return number > 0 ? std::min(number, 1.0f) : 0.0f;
}

SharedSound load_sound_slot_file(SoundCache& cache, GameFiles& files, const Console& console, const SoundSlot& slot,
                                 std::string_view model) {
    if (std::optional<CvarHandle> file = find_cvar(console, slot.file_cvar)) {
        // Trimmed first, so a value of nothing but white space counts as no replacement. The path
        // is used as typed: a "*" in it is not replaced by the model.
        const std::string_view replacement = trim_white_space(console[*file].value);
        if (!replacement.empty()) {
            if (Result<SharedSound> sound = load_sound(cache, replacement, files)) return *sound;
        }
    }
    // Has to come before the draw, since a remainder by a size of 0 is undefined. The "point at"
    // slot of the menu has no defaults and ends here unless a replacement loads.
    if (slot.default_files.empty()) return nullptr;
    // With three files, a generator value of 10 gives 10 % 3 = 1, the second file.
    const uint64_t pick = xorshift64_step(cache.rng) % slot.default_files.size();
    const std::string_view path = slot.default_files[pick];
    if (Result<SharedSound> sound = load_sound(cache, with_model(path, model.empty() ? fallback_model : model), files)) {
        return *sound;
    }
    // For an empty model, or a path without "*", this repeats the request above. If the file was
    // missing, the cache answers without reading again; if it was broken, it is read and decoded
    // once more.
    if (Result<SharedSound> sound = load_sound(cache, with_model(path, fallback_model), files)) return *sound;
    return nullptr;
}

void play_sound_slot(SoundCache& cache, AudioOutput* output, GameFiles& files, const Console& console,
                     const SoundSlot& slot, std::string_view model, float gain) {
    const float volume = sound_slot_volume(slot, console) * gain;
    // Leaving here skips the file work and the draw, so muted slots do not move the generator on.
    // The form of the test also rejects a NaN gain.
    if (output == nullptr || !(volume > 0)) return;
    SharedSound sound = load_sound_slot_file(cache, files, console, slot, model);
    if (!sound) return;
    // Only the slot's volume was limited to 1, not the product: a volume of 0.5 with a gain of 3
    // is passed on as 1.5.
    play_sound(output->mixer(), std::move(sound), volume, 1.0f);
}

}  // namespace varlo::audio
