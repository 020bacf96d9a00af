#pragma once

// The HUD's crosshair: the built-in one, or an image from the data folder's
// "crosshairs" folder named by cg_crosshairimage, decoded once per change of
// the name and handed to the UI as the program's texture "crosshair"; its
// size, tint and opacity from the other crosshair cvars.
// What it keeps is CrosshairCache (records/hud_records.hpp).
// Entry points: crosshair_texture_key, read_crosshair_image,
// crosshair_step, hand_over_crosshair_texture.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "render/ui_pass.hpp"
#include "varlo/hud/records/hud_records.hpp"

namespace varlo {

struct ClientApp;

inline constexpr UiTextureKey crosshair_texture_key{1, 2};

// A crosshair is drawn a few dozen pixels wide: a larger image is refused
// before it is decoded.
inline constexpr std::uint32_t max_crosshair_side = 2048;

// The file of that name in `folder`, decoded; the name must be a plain file
// name (a config from elsewhere must not reach outside the folder).
Result<UiImage> read_crosshair_image(const std::filesystem::path& folder, std::string_view name);

// Follows cg_crosshairimage (one console line when the image can't be read)
// and gives the crosshair to draw.
CrosshairLook crosshair_step(ClientApp& app);

// Adds the pending crosshair change to the UI's texture changes of this frame.
void hand_over_crosshair_texture(CrosshairCache& cache, UiTextureChanges& changes);

}  // namespace varlo
