#pragma once

// The immediate-mode UI toolkit as the rest of the program sees it: one
// Dear ImGui context fed our input events each frame and turned, at the
// frame's end, into the UI pass's input (clipped meshes with 32-bit indices
// and premultiplied colours, texture changes, pixels per point) and the
// frame's output commands. Keys, buttons and copy, cut and paste reach the
// toolkit as held state, so a press and a release in one frame are held
// down for that frame and released in the next.
// Texture ids carry UiTextureKeys (ui_texture_id, ui_texture_key); the font
// atlas is {0, 0} and is handed over whole each time the toolkit builds it.
// Outside text (names, file names) is drawn with ImGui::TextUnformatted,
// never as a format string. Fonts are given as FontDefinitions (set_fonts),
// the sizes texts are drawn at besides the toolkit's as set_font_sizes
// (rasterised at the frame's pixels per point); a change rebuilds the atlas
// at the next begin_frame.
// Entry points: UiContext::create, begin_frame, end_frame, data, set_fonts,
// set_font_sizes, font.

#include <imgui.h>

#include <any>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/ui_pass.hpp"
#include "ui/font_definitions.hpp"
#include "ui/input_events.hpp"
#include "ui/owned_texture.hpp"

namespace varlo::ui {

inline constexpr UiTextureKey font_atlas_key{0, 0};

// Never null: ImGui takes a null id for "no texture". Numbers below 2^62.
ImTextureID ui_texture_id(UiTextureKey key);
UiTextureKey ui_texture_key(ImTextureID id);

// Everything the UI pass and the platform need from one toolkit frame.
struct UiFrameOutput {
    std::vector<UiClippedPrimitive> primitives;
    // The layer painted over everything after the post pass (unglowed_layer).
    std::vector<UiClippedPrimitive> unglowed_primitives;
    UiTextureChanges textures;
    float pixels_per_point = 1.0f;
    std::vector<OutputCommand> commands;
    int frame_number = 0;
};

class UiContext {
public:
    // A context with no ini file, the key map of our Key values, the
    // renderer's large-mesh flag and the toolkit's default fonts.
    static UiContext create();

    UiContext(UiContext&& other) noexcept;
    UiContext& operator=(UiContext&& other) noexcept;
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;
    ~UiContext();

    // Makes the context current, applies the frame's events and starts the
    // toolkit's frame at `width` x `height` pixels; widgets follow.
    void begin_frame(std::span<const InputEvent> events, std::uint32_t width, std::uint32_t height,
                     float pixels_per_point, float seconds_since_last);

    // Ends the toolkit's frame and converts what it drew.
    UiFrameOutput end_frame();

    // A layer of the frame that the client paints after its post pass, for
    // what must reach the screen as drawn: a warning in black on white stays
    // black on white however strong the menu's glow. Emptied by
    // begin_frame; its clip rectangle starts as the whole display.
    ImDrawList& unglowed_layer();

    // The toolkit's frame counter: frames begun so far.
    int frame_number() const;

    // The input events of the frame begun last.
    std::span<const InputEvent> frame_events() const;

    // The image goes to the UI pass with this frame's texture changes under
    // `key`; the key is freed in the frame after the holder lets it go.
    OwnedUiTexture add_owned_texture(UiTextureKey key, UiImage image, UiFilter filter);

    // Takes the definitions unless they equal the installed ones (then
    // nothing happens); new ones take effect at the next begin_frame, which
    // rebuilds the atlas and hands it to the UI pass as a new image.
    void set_fonts(FontDefinitions definitions);
    const FontDefinitions& fonts() const { return fonts_; }

    // Takes the sizes that get atlas fonts of their own unless they are the
    // ones installed; like fonts, they take effect at the next begin_frame.
    void set_font_sizes(std::vector<BakedFontSize> sizes);

    // The ImGui font of a family; null until the first frame built the atlas.
    ImFont* font(FontFamily family) const;
    // The family's font baked at `points` when that size was set, else the
    // family's own font (which the toolkit scales); null before the atlas.
    ImFont* font(FontFamily family, float points) const;

    // Storage kept with the context under an id, for screens that need state
    // across frames; made with T's default on first use.
    template <typename T>
    T& data(ImGuiID id) {
        std::any& slot = storage_[id];
        if (!slot.has_value()) slot = T{};
        return std::any_cast<T&>(slot);
    }

    ImGuiContext* imgui() const { return context_; }

private:
    struct Held;
    explicit UiContext(ImGuiContext* context);
    void apply_events(std::span<const InputEvent> events);
    void build_fonts(float pixels_per_point);
    ImFont* atlas_font(int index) const;

    ImGuiContext* context_ = nullptr;
    FontDefinitions fonts_ = FontDefinitions::toolkit_defaults();
    std::vector<BakedFontSize> font_sizes_;  // asked for
    std::vector<BakedFontSize> baked_sizes_;  // what the atlas holds
    float baked_pixels_per_point_ = 1.0f;
    bool fonts_changed_ = true;
    std::unique_ptr<Held> held_;
    std::unordered_map<ImGuiID, std::any> storage_;
};

// A straight-alpha RGBA image (4 bytes a pixel, rows from the top) as the
// UI pass takes it: colours multiplied by their alpha.
UiImage premultiplied_ui_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

// One frame's draw data as the UI pass's primitives; appended to `out`.
// Public for the harness and the benchmark.
void convert_draw_data(const ImDrawData& draw_data, std::vector<UiClippedPrimitive>& out);

}  // namespace varlo::ui
