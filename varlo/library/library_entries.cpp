/*
 * Builds the library's list by copying a constant table and then adding one entry per sound slot,
 * with the single hitsound slipped in among them. The order matters because callers address
 * entries by place, so a change to either table moves the entries after it. Sound entries point
 * into the table sound_slots returns, which must outlive them.
 */
#include "varlo/library/library_entries.hpp"

#include <array>

namespace varlo {

namespace {

// The slot after whose entry the single hitsound stands: the last of the
// hitsounds, the fourth of the table.
constexpr std::size_t single_hitsound_after_slot = 3;

constexpr std::array<LibraryEntry, 11> fixed_entries{{
    {LibraryKind::surface_image, {}, "map", "floors", "r_floortexture", "textures", nullptr},
    {LibraryKind::surface_image, {}, "map", "walls", "r_walltexture", "textures", nullptr},
    {LibraryKind::sky_faces, {}, "map", "sky", "r_sky", "textures", nullptr},
    {LibraryKind::player_model_folder, {}, "models", "your model", "cg_ownmodel", "models/players/<name>", nullptr},
    {LibraryKind::player_model_folder, {}, "models", "enemy model", "cg_enemymodel", "models/players/<name>", nullptr},
    {LibraryKind::player_model_folder, {}, "models", "everyone's model", "cg_forcemodel", "models/players/<name>",
     nullptr},
    {LibraryKind::weapon_model_folder, {}, "models", "lightning gun", "cg_lgmodel", "models/weapons2/<name>", nullptr},
    {LibraryKind::weapon_model_folder, {}, "models", "lightning gun flash", "cg_lgflash", "models/weapons2/<name>",
     nullptr},
    {LibraryKind::folder_image, "crosshairs", "images", "crosshair", "cg_crosshairimage", "crosshairs", nullptr},
    {LibraryKind::folder_image, "shadows", "images", "player shadow", "cg_shadowimage", "shadows", nullptr},
    {LibraryKind::font_file, {}, "text", "font", "cg_font", "fonts", nullptr},
}};

// Its slot stays null, which tells it apart from the entries made from the slot table.
constexpr LibraryEntry single_hitsound{
    LibraryKind::sound_file, {}, "hitsounds", "single hitsound", "cg_hitsoundfile", "sound", nullptr};

}  // namespace

std::vector<LibraryEntry> library_entries() {
    std::vector<LibraryEntry> entries(fixed_entries.begin(), fixed_entries.end());
    entries.reserve(library_entry_count);
    const auto& slots = audio::sound_slots();
    // Slots 0 to 3 land at places 11 to 14, the single hitsound at 15 and slot 4 at 16. The table
    // needs at least four slots for this index.
    const audio::SoundSlot* const hitsound_neighbour = &slots[single_hitsound_after_slot];
    // Taken by reference because both the stored pointer and the comparison below need the table's
    // own element; a copy would never match.
    for (const audio::SoundSlot& slot : slots) {
        entries.push_back({LibraryKind::sound_file, {}, slot.group, slot.label, slot.file_cvar, "sound", &slot});
        if (&slot == hitsound_neighbour) entries.push_back(single_hitsound);
    }
    return entries;
}

}  // namespace varlo
