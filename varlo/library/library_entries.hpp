#pragma once

// What the library lets the player choose: one entry per thing a file can
// replace (floor, wall and sky images, models, the crosshair and shadow
// images, the font, and the file of every sound slot plus the single
// hitsound), each naming the cvar its chosen file goes to, the section and
// title the screen lists it under and the folder the help line names.
// Callers address an entry by its place in the list.
// Entry points: LibraryKind, LibraryEntry, library_entries.

#include <cstdint>
#include <string_view>
#include <vector>

#include "audio/sound_slots.hpp"

namespace varlo {

// How an entry's files are listed and previewed.
enum class LibraryKind : std::uint8_t {
    surface_image = 0,
    sky_faces = 1,
    player_model_folder = 2,
    weapon_model_folder = 3,
    folder_image = 4,  // an image from one sub-folder of the data folder
    sound_file = 5,
    font_file = 6,
};

struct LibraryEntry {
    LibraryKind kind = LibraryKind::surface_image;
    std::string_view image_folder;  // the data folder's sub-folder of a folder_image entry, else empty
    std::string_view section;
    std::string_view title;
    std::string_view cvar_name;
    std::string_view folder;  // for the help line, relative to the data folder, with '/'
    const audio::SoundSlot* slot = nullptr;  // a sound slot's entry only; not the single hitsound
    bool operator==(const LibraryEntry&) const = default;
};

inline constexpr std::size_t library_entry_count = 46;

// The eleven fixed entries, then one per sound slot in table order with the
// single hitsound after the slot "hit 75 and up" (found by identity).
std::vector<LibraryEntry> library_entries();

}  // namespace varlo
