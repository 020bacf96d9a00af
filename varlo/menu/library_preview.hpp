#pragma once

// The library screens' turning model preview as the menus see it: which
// model a screen asks to preview, and how the frame's drawing of it came
// out (the image itself is the renderer's preview target). Entry points:
// PreviewKind, PreviewRequest, PreviewResult.

#include <cstdint>
#include <optional>
#include <string>

namespace varlo {

enum class PreviewKind : std::uint8_t { player_model = 0, weapon_model = 1, weapon_flash = 2 };

struct PreviewRequest {
    PreviewKind kind = PreviewKind::player_model;
    std::string name;
    bool operator==(const PreviewRequest&) const = default;
};

struct PreviewResult {
    PreviewRequest request;
    std::optional<std::string> error;  // none: the preview target holds the image
    bool operator==(const PreviewResult&) const = default;
};

}  // namespace varlo
