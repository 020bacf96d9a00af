#pragma once

// The few drawing calls the in-game overlays make, so that they paint onto
// the toolkit's draw list in the client and into a recording in tests.
// Colours are straight RGBA, 0 to 1 (the toolkit adapter premultiplies).
// Entry points: OverlayColour, OverlayPainter, DrawListPainter.

#include <imgui.h>

#include <optional>
#include <span>
#include <string_view>

#include "render/ui_pass.hpp"
#include "ui/font_definitions.hpp"

namespace varlo {

namespace ui {
class UiContext;
}

struct OverlayColour {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    bool operator==(const OverlayColour&) const = default;
};

class OverlayPainter {
public:
    virtual ~OverlayPainter() = default;
    // The box of a text at `size` points; wrapped at `wrap` when given.
    virtual ImVec2 text_size(ui::FontFamily family, float size, std::string_view text,
                             std::optional<float> wrap = std::nullopt) = 0;
    // A text with its box's top-left corner at `at`.
    virtual void text(ImVec2 at, ui::FontFamily family, float size, std::string_view text, OverlayColour colour,
                      std::optional<float> wrap = std::nullopt) = 0;
    virtual void line(ImVec2 from, ImVec2 to, OverlayColour colour, float width) = 0;
    virtual void path(std::span<const ImVec2> points, OverlayColour colour, float width) = 0;
    virtual void fill_rect(ImVec2 min, ImVec2 max, OverlayColour colour, float radius) = 0;
    virtual void outline_rect(ImVec2 min, ImVec2 max, OverlayColour colour, float radius, float width) = 0;
    virtual void fill_circle(ImVec2 centre, float radius, OverlayColour colour) = 0;
    virtual void outline_circle(ImVec2 centre, float radius, OverlayColour colour, float width) = 0;
    virtual void image(UiTextureKey key, ImVec2 min, ImVec2 max, OverlayColour colour) = 0;
};

// Paints onto a toolkit draw list with the context's fonts.
class DrawListPainter final : public OverlayPainter {
public:
    DrawListPainter(ImDrawList& list, ui::UiContext& context) : list_(list), context_(context) {}
    ImVec2 text_size(ui::FontFamily family, float size, std::string_view text, std::optional<float> wrap) override;
    void text(ImVec2 at, ui::FontFamily family, float size, std::string_view text, OverlayColour colour,
              std::optional<float> wrap) override;
    void line(ImVec2 from, ImVec2 to, OverlayColour colour, float width) override;
    void path(std::span<const ImVec2> points, OverlayColour colour, float width) override;
    void fill_rect(ImVec2 min, ImVec2 max, OverlayColour colour, float radius) override;
    void outline_rect(ImVec2 min, ImVec2 max, OverlayColour colour, float radius, float width) override;
    void fill_circle(ImVec2 centre, float radius, OverlayColour colour) override;
    void outline_circle(ImVec2 centre, float radius, OverlayColour colour, float width) override;
    void image(UiTextureKey key, ImVec2 min, ImVec2 max, OverlayColour colour) override;

private:
    ImDrawList& list_;
    ui::UiContext& context_;
};

}  // namespace varlo
