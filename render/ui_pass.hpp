#pragma once

// The UI pass: the toolkit's clipped triangle meshes (in points) drawn over
// whatever the 3-D passes left in the back buffer, in the toolkit's order,
// with premultiplied-alpha blending and one scissor per mesh. It also owns
// the table of UI textures: the toolkit's own (its font atlas, owner 0) and
// the ones the program registers (owner 1, the model preview among them).
// Texture changes are applied before drawing, frees after it.
// Entry points: create_ui_pipeline, paint_ui, create_ui_sampler,
// write_constant_buffer, insert_ui_texture, ui_scissor_rect,
// release_ui_pipeline.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/result.hpp"
#include "render/dynamic_buffer.hpp"

namespace varlo {

class Renderer;

// owner 0: a texture the toolkit makes and manages; owner 1: one the program
// registers itself (the model preview is {1, 1}).
struct UiTextureKey {
    std::uint8_t owner = 0;
    std::uint64_t number = 0;
    bool operator==(const UiTextureKey&) const = default;
};

struct UiTextureKeyHash {
    std::size_t operator()(const UiTextureKey& key) const noexcept {
        return std::hash<std::uint64_t>{}(key.number * 2u + key.owner);
    }
};

enum class UiFilter : std::uint8_t { linear = 0, nearest = 1 };

// GL textures are their own shader-resource views, so one name stands for both.
struct UiTexture {
    std::uint32_t texture = 0;
    UiFilter sampler = UiFilter::linear;
};

// Position in points (origin top left), uv, colour R, G, B, A premultiplied.
struct UiVertex {
    float x = 0.0f, y = 0.0f;
    float u = 0.0f, v = 0.0f;
    std::array<std::uint8_t, 4> colour{};
};
static_assert(sizeof(UiVertex) == 20);

// min x, min y, max x, max y in points.
using UiClipRect = std::array<float, 4>;

// Indices count from the mesh's own first vertex.
struct UiMesh {
    UiTextureKey texture;
    std::vector<std::uint32_t> indices;
    std::vector<UiVertex> vertices;
};

// Drawn by program code inside the toolkit's frame; this pass skips it.
struct UiCallback {
    bool operator==(const UiCallback&) const = default;
};

struct UiClippedPrimitive {
    UiClipRect clip{};
    std::variant<UiMesh, UiCallback> primitive;
};

// RGBA, premultiplied like the vertex colours, rows from the top.
struct UiImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Without a position a whole new image; with one a patch at (x, y) pixels.
struct UiTextureChange {
    UiImage image;
    std::optional<std::array<std::uint32_t, 2>> position;
    UiFilter filter = UiFilter::linear;
};

struct UiTextureChanges {
    std::unordered_map<UiTextureKey, std::vector<UiTextureChange>, UiTextureKeyHash> set;
    std::vector<UiTextureKey> free;
    // Filled by paint_ui: a console line for each change it dropped (a patch
    // reaching outside its texture); the caller prints and clears them.
    std::vector<std::string> dropped;
};

using UiTextureTable = std::unordered_map<UiTextureKey, UiTexture, UiTextureKeyHash>;

// GL names; 0 while absent. Blend and rasterizer states are GL state rather
// than objects and are set by paint_ui itself.
struct UiPipeline {
    std::uint32_t program = 0;
    std::uint32_t input_layout = 0;
    std::uint32_t screen_buffer = 0;  // the 16-byte Screen block
    std::uint32_t linear_sampler = 0;
    std::uint32_t nearest_sampler = 0;
    UiTextureTable textures;
    DynamicBuffer vertices;
    DynamicBuffer indices;
};

Result<UiPipeline> create_ui_pipeline();

// Clamped, no mips beyond the first used, border (0, 0, 0, 0).
Result<std::uint32_t> create_ui_sampler(UiFilter filter);

// The whole buffer's old contents given up, then the record written.
Status write_constant_buffer(std::uint32_t buffer, std::span<const std::byte> record);
template <typename Record>
Status write_constant_buffer(std::uint32_t buffer, const Record& record) {
    return write_constant_buffer(buffer, std::as_bytes(std::span(&record, 1)));
}

// The entry it replaced, for the caller to delete.
std::optional<UiTexture> insert_ui_texture(UiTextureTable& table, UiTextureKey key, UiTexture texture);

// left, top, right, bottom in pixels: the clip times pixels per point,
// rounded halves away from zero, clamped to the target. Empty when right <=
// left or bottom <= top.
std::array<std::int32_t, 4> ui_scissor_rect(const UiClipRect& clip, float pixels_per_point, std::uint32_t width,
                                            std::uint32_t height);

// Texture changes, then the meshes, then the frees. Both containers are
// emptied (their storage kept); a patch reaching outside its texture, like
// one for a texture not in the table, is dropped, with its line added to
// changes.dropped. A failure returns at once and that call's
// frees are not applied.
Status paint_ui(Renderer& renderer, std::vector<UiClippedPrimitive>& primitives, UiTextureChanges& changes,
                float pixels_per_point);

void release_ui_pipeline(UiPipeline& ui);

}  // namespace varlo
