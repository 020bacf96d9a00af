// Paints the overlays' calls onto a toolkit draw list.

#include "varlo/menu/overlay_painter.hpp"

#include <algorithm>
#include <cmath>

#include "ui/toolkit.hpp"

namespace varlo {

namespace {

// Packs a straight 0 to 1 colour into the toolkit's 8 bits per channel, alpha not multiplied in.
// Out-of-range values clamp, and since NaN fails the `> 0` test it becomes 0 before std::lround
// sees it. Halves round up: 0.5 gives 127.5, stored as 128.
ImU32 packed(OverlayColour colour) {
    const auto channel = [](float value) {
        const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
        return static_cast<ImU32>(std::lround(clamped * 255.0f));
    };
    return IM_COL32(channel(colour.r), channel(colour.g), channel(colour.b), channel(colour.a));
}

}  // namespace

ImVec2 DrawListPainter::text_size(ui::FontFamily family, float size, std::string_view text,
                                  std::optional<float> wrap) {
    ImFont* font = context_.font(family, size);
    // A missing font measures as an empty box, in step with text(), which then paints nothing.
    if (font == nullptr) return ImVec2(0.0f, 0.0f);
    // The huge maximum width keeps the toolkit from cutting the text short, and a wrap of 0 means
    // no wrapping. The end pointer is passed because a string_view need not end in a null.
    return font->CalcTextSizeA(size, 1e9f, wrap.value_or(0.0f), text.data(), text.data() + text.size());
}

void DrawListPainter::text(ImVec2 at, ui::FontFamily family, float size, std::string_view text,
                           OverlayColour colour, std::optional<float> wrap) {
    ImFont* font = context_.font(family, size);
    if (font == nullptr || text.empty()) return;
    list_.AddText(font, size, at, packed(colour), text.data(), text.data() + text.size(), wrap.value_or(0.0f));
}

void DrawListPainter::line(ImVec2 from, ImVec2 to, OverlayColour colour, float width) {
    list_.AddLine(from, to, packed(colour), width);
}

void DrawListPainter::path(std::span<const ImVec2> points, OverlayColour colour, float width) {
    // Without the closed flag the last point is not joined to the first.
    list_.AddPolyline(points.data(), static_cast<int>(points.size()), packed(colour), ImDrawFlags_None, width);
}

void DrawListPainter::fill_rect(ImVec2 min, ImVec2 max, OverlayColour colour, float radius) {
    list_.AddRectFilled(min, max, packed(colour), radius);
}

void DrawListPainter::outline_rect(ImVec2 min, ImVec2 max, OverlayColour colour, float radius, float width) {
    list_.AddRect(min, max, packed(colour), radius, ImDrawFlags_None, width);
}

void DrawListPainter::fill_circle(ImVec2 centre, float radius, OverlayColour colour) {
    list_.AddCircleFilled(centre, radius, packed(colour));
}

void DrawListPainter::outline_circle(ImVec2 centre, float radius, OverlayColour colour, float width) {
    // Zero segments lets the toolkit pick the count from the radius.
    list_.AddCircle(centre, radius, packed(colour), 0, width);
}

void DrawListPainter::image(UiTextureKey key, ImVec2 min, ImVec2 max, OverlayColour colour) {
    // The corners (0, 0) and (1, 1) map the whole texture onto the box; the colour multiplies it
    // as a tint.
    list_.AddImage(ui::ui_texture_id(key), min, max, ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), packed(colour));
}

}  // namespace varlo
