#pragma once

// What the library shows of a picked file before it is used. Images
// (floors, walls, the six faces of a sky, crosshair and shadow images) are
// loaded in the frame of the click and become UI textures owned by the
// pick; models are only asked for (library_preview_request): the main loop
// draws them into the renderer's preview target and records in the state
// what it drew (shown_preview), and the preview area shows that target.
// Images from the data folder are measured from their header before they
// are decoded, so a huge image is refused without costing its pixels.
// Every failure is text in the preview area.
// Entry points: library_preview_request, ModelPreviewStatus,
// model_preview_status, sky_face_images, load_pick_preview,
// library_preview_area, preview_area_height, folder_image_side_limit.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/game_files.hpp"
#include "platform/result.hpp"
#include "ui/toolkit.hpp"
#include "varlo/library/library_entries.hpp"
#include "varlo/library/library_state.hpp"
#include "varlo/surfaces/surface_texture.hpp"

namespace varlo {

inline constexpr float preview_area_height = 140.0f;
inline constexpr float model_preview_points = 136.0f;
inline constexpr std::uint32_t folder_image_side_limit = 2048;

// The model the state's pick asks to preview: none without a pick, for a
// blank name, an index outside the entries or a kind without a model.
std::optional<PreviewRequest> library_preview_request(const LibraryState& state);

struct ModelLoading {
    bool operator==(const ModelLoading&) const = default;
};
struct ModelReady {
    bool operator==(const ModelReady&) const = default;
};
// No request: std::monostate; an error: its text.
using ModelPreviewStatus = std::variant<std::monostate, ModelLoading, ModelReady, std::string>;

// From the request and what the main loop last drew for the state.
ModelPreviewStatus model_preview_status(const LibraryState& state);

// The faces "{name}_{suffix}" in the order rt, bk, lf, ft, up, dn, or the
// error of the first face that fails.
Result<std::array<SurfaceImage, 6>> sky_face_images(std::string_view name, GameFiles& game_files);

// The images of the clicked name for the entry's kind, each a UI texture of
// its own, or the text of what failed.
PickPreview load_pick_preview(const LibraryEntry& entry, std::string_view name, GameFiles& game_files,
                              const std::filesystem::path& data_folder, ui::UiContext& context);

// The preview area, preview_area_height points high: "(preview)", the model
// or its state, the pick's error, "(nothing: the default)" or the images in
// one row with their sizes under them.
void library_preview_area(ui::UiContext& context, const LibraryState& state, const ModelPreviewStatus& status);

}  // namespace varlo
