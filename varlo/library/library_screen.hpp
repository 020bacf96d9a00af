#pragma once

// The library screen: the entries on a resizable left panel under their
// section headers (a sound slot's mute box beside its entry) and, for the
// selected entry, its cvar's value, where the player's own files go, the
// pick with its use and play buttons and the slot's volume, the preview
// area, a name filter and the file list (a default row first; only the rows
// in view are laid out). It changes nothing itself: the command lines it
// queues come back in the order left panel, central panel, the click's
// play, the use, and the menu frame runs them after the frame, so the
// "in use" marks follow a frame later. The file list is built when the
// selected entry changes or the state was reset, never in every frame.
// Entry points: library_tab, reset_library_state, library_tab_panel.

#include <filesystem>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/game_files.hpp"
#include "ui/toolkit.hpp"
#include "varlo/library/library_state.hpp"

namespace varlo {

inline constexpr float library_entries_width = 200.0f;
inline constexpr float library_entries_min_width = 96.0f;
inline constexpr float library_filter_width = 260.0f;

// One frame of the screen in the current area; the lines it queued.
std::vector<std::string> library_tab(ui::UiContext& context, LibraryState& state, const Console& console,
                                     GameFiles& game_files, const std::filesystem::path& data_folder);

// Drops the listing and the pick (with its textures); the selection, the
// filter and the shown preview stay.
void reset_library_state(LibraryState& state);

// The screen over the data folder, its lines appended to `outgoing`;
// without game files only the data folder's own listings have names.
void library_tab_panel(ui::UiContext& context, std::vector<std::string>& outgoing, LibraryState& state,
                       const Console& console, GameFiles* game_files);

}  // namespace varlo
