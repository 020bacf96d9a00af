#pragma once

// The files a library entry offers. walk_folder goes through every game
// file source (the data folder and the classic packages) under one root,
// the first source of a name deciding whether it is the player's own;
// list_library_folder lists one folder of the data folder as it is;
// list_entry_files turns either into the names one entry's cvar can take.
// Links are never followed (a link in a walk is taken as a file, a plain
// listing leaves it out), names that are not UTF-8 are skipped, since a
// replaced name could not be opened again, and so are names holding a
// control character or a '"', which could never be handed to a console
// command whole. Nothing is reported: what cannot be read is left out.
// Entry points: LibraryFile, image_extensions, player_model_marker_extensions,
// weapon_model_extensions, sound_extensions, font_extensions, walk_folder,
// list_library_folder, list_entry_files.

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/game_files.hpp"
#include "varlo/library/library_entries.hpp"

namespace varlo {

struct LibraryFile {
    std::string name;  // what the use action writes into the entry's cvar
    bool yours = false;  // found in a folder source, not in a package
    bool operator==(const LibraryFile&) const = default;
};

inline constexpr std::array<std::string_view, 3> image_extensions{"png", "tga", "jpg"};
inline constexpr std::array<std::string_view, 1> player_model_marker_extensions{"cfg"};
inline constexpr std::array<std::string_view, 1> weapon_model_extensions{"md3"};
inline constexpr std::array<std::string_view, 2> sound_extensions{"wav", "ogg"};
inline constexpr std::array<std::string_view, 3> font_extensions{"ttf", "otf", "ttc"};

// Names under `root` (a game-file folder written with '/') in every source,
// relative to the root, ASCII lower-cased, with an accepted extension;
// sorted by bytes, each once.
std::vector<LibraryFile> walk_folder(std::span<const GameFileSource> sources, std::string_view root,
                                     std::span<const std::string_view> extensions);

// The files directly in `folder` with an accepted extension, their names as
// stored, in the system's order; none when the folder cannot be read.
std::vector<LibraryFile> list_library_folder(const std::filesystem::path& folder,
                                             std::span<const std::string_view> extensions);

// What the screen lists for the entry, sorted by name, each name once.
std::vector<LibraryFile> list_entry_files(const LibraryEntry& entry, const GameFiles& game_files,
                                          const std::filesystem::path& data_folder);

}  // namespace varlo
