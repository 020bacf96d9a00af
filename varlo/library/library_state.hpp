#pragma once

// The state of one library screen (each menu holds its own): the selected
// entry, the file list built for it, the name filter, the file last clicked
// with its loaded preview images (their UI textures live exactly as long as
// the pick), and the model preview the main loop last drew for this screen.
// Entry points: PreviewKind, PreviewRequest, ShownPreview, PreviewImage,
// PickPreview, LibraryPick, LibraryListing, LibraryState.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/owned_texture.hpp"
#include "varlo/library/library_listing.hpp"

namespace varlo {

enum class PreviewKind : std::uint8_t { player_model = 0, weapon_model = 1, weapon_flash = 2 };

// The model a screen wants previewed: its kind and trimmed name.
struct PreviewRequest {
    PreviewKind kind = PreviewKind::player_model;
    std::string name;
    bool operator==(const PreviewRequest&) const = default;
};

// What the main loop last drew into the preview target for a screen.
struct ShownPreview {
    PreviewKind kind = PreviewKind::player_model;
    std::string name;
    std::optional<std::string> error;  // none: loaded and drawn
    bool operator==(const ShownPreview&) const = default;
};

struct PreviewImage {
    ui::OwnedUiTexture texture;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The images of a pick (none for a kind without image previews or a blank
// name), or the text saying why they could not be loaded.
using PickPreview = std::variant<std::vector<PreviewImage>, std::string>;

struct LibraryPick {
    std::string name;  // the clicked row's value, as listed
    std::size_t entry = 0;
    PickPreview loaded;
};

struct LibraryListing {
    std::size_t entry = 0;
    std::vector<LibraryFile> files;
    // The places in `files` of the names holding `filtered_by`, kept while
    // the filter stays, so a long list is not searched in every frame.
    std::optional<std::string> filtered_by;
    std::vector<std::size_t> shown;
};

struct LibraryState {
    std::size_t selected = 0;
    std::optional<LibraryListing> listing;
    std::string filter;
    std::optional<LibraryPick> pick;
    std::optional<ShownPreview> shown_preview;  // written by the main loop only
};

}  // namespace varlo
