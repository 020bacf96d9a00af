// Painting the overlays' items in their order, each at its place, font,
// size, colour, shadow and opacity.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "common/int_text.hpp"
#include "varlo/menu/overlays.hpp"

namespace varlo {

namespace {

using ui::FontFamily;

// The number held to low..high; NaN gives low.
float clamped(float value, float low, float high) {
    // Written as a negated comparison because a comparison with NaN is false; testing value < low
    // instead would let NaN through to the casts and colours that rely on this range.
    if (!(value > low)) return low;
    return std::min(value, high);
}

// Takes channels of 0 to 255 and does not clamp them; rgb(255, 210, 60) becomes about 1.0, 0.82,
// 0.24 with alpha 1.
OverlayColour rgb(int r, int g, int b, int alpha = 255) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(alpha) / 255.0f};
}

// Scales the alpha the colour already has, so a half transparent colour at opacity 0.5 ends at a
// quarter. Opacity above 1 cannot strengthen it, and NaN makes it invisible.
OverlayColour faded(OverlayColour colour, float opacity) {
    colour.a *= clamped(opacity, 0.0f, 1.0f);
    return colour;
}

// Alpha here is a fraction from 0 to 1, unlike the 0 to 255 that rgb takes.
OverlayColour black_at(float alpha) { return {0.0f, 0.0f, 0.0f, alpha}; }

const OverlayColour white = rgb(255, 255, 255);
const OverlayColour blue_word = rgb(110, 150, 255);
const OverlayColour gold = rgb(255, 210, 60);
const OverlayColour voice_green = rgb(90, 230, 110);

// Which point of the text's box sits on the position: 0 left/top,
// 0.5 centre, 1 right/bottom.
struct Anchor {
    float x = 0;
    float y = 0;
};
constexpr Anchor centre{0.5f, 0.5f};
constexpr Anchor centre_top{0.5f, 0.0f};
constexpr Anchor centre_bottom{0.5f, 1.0f};
constexpr Anchor left_bottom{0.0f, 1.0f};
constexpr Anchor right_top{1.0f, 0.0f};
constexpr Anchor right_bottom{1.0f, 1.0f};

// Turns an anchored position into the top left corner the painter wants. A 100 by 20 text centred
// on (500, 300) starts at (450, 290). Family and size must be those the text is then drawn with,
// or it lands off its anchor.
ImVec2 placed(OverlayPainter& painter, ImVec2 at, Anchor anchor, FontFamily family, float size,
              std::string_view text) {
    const ImVec2 box = painter.text_size(family, size, text);
    return ImVec2(at.x - anchor.x * box.x, at.y - anchor.y * box.y);
}

void shadowed_text(OverlayPainter& painter, ImVec2 at, Anchor anchor, FontFamily family, float size,
                   std::string_view text, OverlayColour colour, float shadow) {
    const ImVec2 top_left = placed(painter, at, anchor, family, size, text);
    // The shadow goes first so the text covers it, and it takes the text's alpha so both fade
    // together.
    painter.text(ImVec2(top_left.x + shadow, top_left.y + shadow), family, size, text, black_at(colour.a));
    painter.text(top_left, family, size, text, colour);
}

void outlined_text(OverlayPainter& painter, ImVec2 at, Anchor anchor, float size, std::string_view text,
                   OverlayColour colour) {
    const ImVec2 top_left = placed(painter, at, anchor, FontFamily::proportional, size, text);
    // Four black copies, each one pixel away along an axis, form the outline; the coloured text
    // must come after them to stay readable.
    constexpr std::array<std::array<float, 2>, 4> offsets{{{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}}};
    for (const auto& [dx, dy] : offsets) {
        painter.text(ImVec2(top_left.x + dx, top_left.y + dy), FontFamily::proportional, size, text,
                     black_at(colour.a));
    }
    painter.text(top_left, FontFamily::proportional, size, text, colour);
}

// Degrees run clockwise from straight up: 0 is the top of the circle and 90 its right side. The
// cosine is subtracted because screen y grows downwards.
ImVec2 on_circle(ImVec2 centre_point, float degrees, float radius) {
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    return ImVec2(centre_point.x + std::sin(radians) * radius, centre_point.y - std::cos(radians) * radius);
}

// Edges, size and centre of the target rectangle, worked out once per paint. Screen-bound items
// are placed from these and not from zero, so a rectangle that starts elsewhere still works.
struct Screen {
    float left, top, right, bottom, width, height, cx, cy;
    explicit Screen(ImRect rect)
        : left(rect.Min.x), top(rect.Min.y), right(rect.Max.x), bottom(rect.Max.y), width(rect.GetWidth()),
          height(rect.GetHeight()), cx(rect.GetCenter().x), cy(rect.GetCenter().y) {}
};

void speed_text(OverlayPainter& painter, const Screen& s, float speed) {
    // lround has no defined result for NaN or infinity, so those show as 0; 320.6 shows as "321
    // ups".
    const long whole = std::isfinite(speed) ? std::lround(speed) : 0;
    shadowed_text(painter, ImVec2(s.cx, s.top + 0.62f * s.height), centre, FontFamily::monospace, 18.0f,
                  fmt::format("{} ups", whole), white, 1.0f);
}

void strafe_ring(OverlayPainter& painter, const Screen& s, const OverlayRing& ring) {
    const ImVec2 c(s.cx, s.cy);
    painter.outline_circle(c, 70.0f, rgb(255, 255, 255, 40), 1.0f);
    for (const OverlayArc& arc : ring.arcs) {
        // The span keeps its sign, so an arc whose end is below its start is walked backwards and
        // still drawn.
        const float span = arc.end - arc.start;
        // One segment for each two degrees: a span of 90 gives 45 segments and 46 points. A span
        // that is not finite falls back to one step, as it could not be cast to int.
        const float steps = std::isfinite(span) ? std::ceil(std::abs(span) * 0.5f) : 1.0f;
        // At least one segment keeps the division by n below valid for an empty arc; the upper
        // limit bounds the number of points for a huge span.
        const int n = static_cast<int>(clamped(steps, 1.0f, 720.0f));
        std::vector<ImVec2> points;
        points.reserve(static_cast<std::size_t>(n) + 1);
        // The loop includes n so that the last point falls on the arc's end.
        for (int k = 0; k <= n; ++k) {
            points.push_back(on_circle(c, arc.start + static_cast<float>(k) * span / static_cast<float>(n), 70.0f));
        }
        painter.path(points, arc.flag ? rgb(41, 110, 49, 150) : rgb(80, 200, 90, 170), 5.0f);
    }
    // These two ticks cross the ring, reaching 6 pixels to either side of its radius of 70. The
    // inner tick further down stops at 64, where these begin.
    for (const float tick : {ring.first_tick, ring.second_tick}) {
        painter.line(on_circle(c, tick, 64.0f), on_circle(c, tick, 76.0f), white, 2.0f);
    }
    painter.line(on_circle(c, ring.inner_tick, 56.0f), on_circle(c, ring.inner_tick, 64.0f),
                 rgb(255, 255, 255, 140), 2.0f);
    // Painted last so the dot stays visible over arcs and ticks.
    painter.fill_circle(on_circle(c, ring.dot, 70.0f), 4.5f, gold);
}

void floating_texts(OverlayPainter& painter, const std::vector<OverlayLabel>& labels) {
    for (const OverlayLabel& label : labels) {
        // Label positions are already screen coordinates, so no edge of the screen is added. The
        // anchor puts the bottom centre of the text on the point.
        outlined_text(painter, ImVec2(label.position[0], label.position[1]), centre_bottom, 20.0f, label.text,
                      faded(rgb(255, 220, 60), label.opacity));
    }
}

void marker_label(OverlayPainter& painter, const OverlayLabel& label) {
    std::vector<std::string_view> lines;
    std::string_view rest = label.text;
    // Splits at each line break and always yields at least one line: "a\nb" gives two, and an
    // empty text gives one empty line. The pieces are views into the label's text, so nothing is
    // copied.
    for (;;) {
        const std::size_t cut = rest.find('\n');
        lines.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    const float n = static_cast<float>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        OverlayColour colour = white;
        // Just the first line can take its own colour; the others stay white, and all share the
        // label's opacity.
        if (i == 0 && label.first_line_colour) {
            const auto& [r, g, b] = *label.first_line_colour;
            colour = {r, g, b, 1.0f};
        }
        // The last line stands on the position and earlier ones stack above it. With three lines
        // at y 100 the bottoms are at 64, 82 and 100.
        const float y = label.position[1] + (static_cast<float>(i) + 1.0f - n) * 18.0f;
        outlined_text(painter, ImVec2(label.position[0], y), centre_bottom, 16.0f, lines[i],
                      faded(colour, label.opacity));
    }
}

void kill_feed(OverlayPainter& painter, const Screen& s, const std::vector<OverlayFeedLine>& lines) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const OverlayFeedLine& line = lines[k];
        ImVec2 at(s.left + 16.0f, s.top + 16.0f + static_cast<float>(k) * 22.0f);
        // The returned position is where the text ended, so the second name follows directly after
        // the word and its padding spaces.
        at = shadowed_text_pair(painter, at, FontFamily::proportional, 16.0f, line.first,
                                faded(white, line.opacity), fmt::format("  {}  ", line.word),
                                faded(blue_word, line.opacity));
        // The empty second half is skipped by the helper, which makes this a single shadowed text.
        shadowed_text_pair(painter, at, FontFamily::proportional, 16.0f, line.second, faded(white, line.opacity),
                           "", white);
    }
}

void chat(OverlayPainter& painter, const Screen& s, const OverlayView& view) {
    if (view.chat_input) {
        painter.fill_rect(ImVec2(s.left + 28.0f, s.bottom - 115.0f), ImVec2(s.left + 648.0f, s.bottom - 91.0f),
                          rgb(0, 0, 0, 150), 3.0f);
        // The underscore after the typed text stands in for a cursor.
        shadowed_text_pair(painter, ImVec2(s.left + 34.0f, s.bottom - 112.0f), FontFamily::proportional, 17.0f,
                           "say: ", blue_word, fmt::format("{}_", *view.chat_input), white);
    }
    const std::size_t count = view.chat_lines.size();
    for (std::size_t k = 0; k < count; ++k) {
        // Walks the list from its end, so the last entry is the lowest on screen and earlier ones
        // rise above it.
        const OverlayChatLine& line = view.chat_lines[count - 1 - k];
        // A line with no name is shown as coming from "server", in gold.
        const bool server = line.name.empty();
        // The lowest line starts 138 pixels above the bottom, clear of the input box whose top is
        // at 115, so lines do not jump when the input opens.
        shadowed_text_pair(painter, ImVec2(s.left + 34.0f, s.bottom - 116.0f - static_cast<float>(k + 1) * 22.0f),
                           FontFamily::proportional, 17.0f, server ? "server" : line.name,
                           faded(server ? gold : blue_word, line.opacity), fmt::format(": {}", line.message),
                           faded(white, line.opacity));
    }
}

void voice(OverlayPainter& painter, const Screen& s, const OverlayView& view) {
    const float x = s.right - 24.0f;
    float y = s.top + 0.55f * s.height;
    if (view.microphone_level) {
        painter.fill_rect(ImVec2(x - 80.0f, y + 5.0f), ImVec2(x, y + 15.0f), rgb(0, 0, 0, 150), 2.0f);
        // The square root lifts quiet levels: 0.25 fills half of the 80 pixel bar. Clamping comes
        // first so a negative level cannot become NaN.
        const float level = std::sqrt(clamped(*view.microphone_level, 0.0f, 1.0f));
        painter.fill_rect(ImVec2(x - 80.0f, y + 5.0f), ImVec2(x - 80.0f + level * 80.0f, y + 15.0f), voice_green,
                          2.0f);
        shadowed_text(painter, ImVec2(x - 88.0f, y), right_top, FontFamily::proportional, 17.0f, "mic",
                      voice_green, 1.0f);
        // The names start one row lower just when the microphone bar is shown; otherwise they take
        // its place.
        y += 24.0f;
    }
    for (const std::string& name : view.voice_list) {
        // The dot covers the 10 pixels left of the margin, and the name ends 6 pixels before it.
        painter.fill_circle(ImVec2(x - 5.0f, y + 10.0f), 5.0f, voice_green);
        shadowed_text(painter, ImVec2(x - 16.0f, y), right_top, FontFamily::proportional, 17.0f, name, white, 1.0f);
        y += 24.0f;
    }
}

void crosshair(OverlayPainter& painter, const Screen& s, const OverlayView& view) {
    // The scale is limited before either kind of crosshair uses it, so no setting can make it
    // vanish or fill the screen through scale alone.
    const float scale = clamped(view.crosshair_scale, 0.5f, 4.0f);
    const auto& [red, green, blue] = view.crosshair_colour;
    if (view.crosshair_image) {
        const float side = clamped(view.image_size, 1.0f, 512.0f) * scale;
        const float aspect = clamped(view.image_aspect, 0.01f, 100.0f);
        // The aspect is width over height and the longer side gets the full size. With a side of
        // 32, aspect 2 gives 32 by 16 and aspect 0.5 gives 16 by 32.
        const float w = aspect >= 1.0f ? side : aspect * side;
        const float h = aspect >= 1.0f ? side / aspect : side;
        const auto& tint = view.image_tint;
        // The crosshair colour multiplies the image's tint, so white leaves the tint as it is.
        // Opacity comes from the tint alone, and each product is clamped because neither factor is
        // limited before.
        const OverlayColour colour{clamped(red * tint[0], 0.0f, 1.0f), clamped(green * tint[1], 0.0f, 1.0f),
                                   clamped(blue * tint[2], 0.0f, 1.0f), clamped(tint[3], 0.0f, 1.0f)};
        painter.image(*view.crosshair_image, ImVec2(s.cx - w / 2.0f, s.cy - h / 2.0f),
                      ImVec2(s.cx + w / 2.0f, s.cy + h / 2.0f), colour);
        // An image replaces the drawn cross, so the lines below are not added to it.
        return;
    }
    const OverlayColour colour{clamped(red, 0.0f, 1.0f), clamped(green, 0.0f, 1.0f), clamped(blue, 0.0f, 1.0f),
                               1.0f};
    constexpr std::array<std::array<float, 2>, 4> arms{{{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}}};
    // The black pass at width 3 must come before the coloured one at 1.5, which leaves a dark rim
    // that keeps the arms visible on bright ground.
    for (const OverlayColour& pass : {black_at(1.0f), colour}) {
        const float width = pass == colour ? 1.5f : 3.0f;
        for (const auto& [dx, dy] : arms) {
            // Each arm runs from 3 to 9 pixels off the centre, times the scale, leaving the middle
            // open. At scale 2 that is 6 to 18, while the line width stays the same.
            painter.line(ImVec2(s.cx + dx * 3.0f * scale, s.cy + dy * 3.0f * scale),
                         ImVec2(s.cx + dx * 9.0f * scale, s.cy + dy * 9.0f * scale), pass, width);
        }
    }
}

// Both limits are exclusive: 24 is red, 25 to 49 gold, 50 and above white. Negative health is red
// too.
OverlayColour health_colour(std::int32_t health) {
    if (health < 25) return rgb(255, 70, 60);
    if (health < 50) return gold;
    return white;
}

void health(OverlayPainter& painter, const Screen& s, const OverlayView& view) {
    if (view.hide_health) return;
    const OverlayColour colour = health_colour(view.health);
    // The number is held at zero from below but not capped, so 150 reads "150" while the bar stops
    // at full.
    shadowed_text(painter, ImVec2(s.left + 32.0f, s.bottom - 32.0f), left_bottom, FontFamily::monospace, 36.0f,
                  format_int(std::max(view.health, 0)), colour, 2.0f);
    if (!view.health_bar) return;
    painter.fill_rect(ImVec2(s.left + 110.0f, s.bottom - 54.0f), ImVec2(s.left + 254.0f, s.bottom - 40.0f),
                      rgb(0, 0, 0, 160), 2.0f);
    // The bar's inside is 140 wide, the 144 wide backing less 2 on each side; health 50 fills 70
    // pixels.
    const float length = static_cast<float>(std::clamp(view.health, 0, 100)) / 100.0f * 140.0f;
    painter.fill_rect(ImVec2(s.left + 112.0f, s.bottom - 52.0f), ImVec2(s.left + 112.0f + length, s.bottom - 42.0f),
                      colour, 1.0f);
}

void fight_result(OverlayPainter& painter, const Screen& s, const OverlayFightResult& fight) {
    static constexpr std::array<std::string_view, 4> words{"win", "loss", "null", "draw"};
    const std::array<OverlayColour, 4> colours{voice_green, rgb(255, 80, 80), rgb(190, 190, 190), gold};
    // A kind beyond the table is shown as its last entry, "draw", so neither array is read past
    // its end.
    const auto kind = std::min<std::size_t>(static_cast<std::size_t>(fight.kind), 3);
    const float o = fight.opacity;
    const float y = s.top + 0.28f * s.height;
    shadowed_text(painter, ImVec2(s.cx, y), centre_bottom, FontFamily::proportional, 44.0f, words[kind],
                  faded(colours[kind], o), 1.5f);
    // The subtitle hangs from 6 pixels below the line the big word stands on, so the two cannot
    // overlap whatever their widths.
    shadowed_text(painter, ImVec2(s.cx, y + 6.0f), centre_top, FontFamily::proportional, 20.0f, fight.subtitle,
                  faded(white, o), 1.5f);
    if (!fight.rating_change) return;
    const double change = *fight.rating_change;
    // The rounded value picks just the colour. A change of 0.4 or -0.4 rounds to zero and is grey,
    // 0.5 is green and -0.5 red; one that is not finite counts as zero.
    const double rounded = std::isfinite(change) ? std::round(change) : 0.0;
    const OverlayColour colour = rounded >= 1.0 ? voice_green : rounded < 0.0 ? rgb(255, 80, 70) : rgb(190, 190, 190);
    // Half the width of the centred word, measured at the size it was drawn with, finds its right
    // edge so the change can sit 14 pixels beyond it.
    const float half_word = painter.text_size(FontFamily::proportional, 44.0f, words[kind]).x / 2.0f;
    shadowed_text(painter, ImVec2(s.cx + half_word + 14.0f, y - 8.0f), left_bottom, FontFamily::proportional, 26.0f,
                  format_signed(change), faded(colour, o), 1.5f);
}

void lines_and_states(OverlayPainter& painter, const Screen& s, const OverlayView& view) {
    if (view.lower_left_line) {
        shadowed_text(painter, ImVec2(s.left + 34.0f, s.bottom - 78.0f), left_bottom, FontFamily::proportional,
                      18.0f, *view.lower_left_line, white, 1.5f);
    }
    if (view.top_line) {
        shadowed_text(painter, ImVec2(s.cx, s.top + 16.0f), centre_top, FontFamily::proportional, 20.0f,
                      *view.top_line, white, 1.5f);
    }
    if (view.fight_result) fight_result(painter, s, *view.fight_result);
    if (view.ranked_state) {
        // Just the value 1 reads as ranked; any other value present shows the grey text, and no
        // value shows nothing.
        const bool ranked = *view.ranked_state == 1;
        shadowed_text(painter, ImVec2(s.left + 34.0f, s.bottom - 104.0f), left_bottom, FontFamily::proportional,
                      18.0f, ranked ? "ranked" : "competitive · not ranked here",
                      ranked ? rgb(242, 193, 78) : rgb(150, 150, 150), 1.5f);
    }
    // Holds pointers to the optionals so the strings are not copied; the number is the distance
    // from the screen's bottom to the bottom of the line. Each is shown or left out without moving
    // the other.
    const std::array<std::pair<const std::optional<std::string>*, float>, 2> centre_lines{
        {{&view.upper_centre_line, 50.0f}, {&view.lower_centre_line, 24.0f}}};
    for (const auto& [line, above] : centre_lines) {
        // The first star follows the pointer and tests the optional; the second, further down,
        // reads the string.
        if (!*line) continue;
        shadowed_text(painter, ImVec2(s.cx, s.bottom - above), centre_bottom, FontFamily::proportional, 18.0f,
                      **line, rgb(230, 230, 230), 1.5f);
    }
    if (!view.lower_right_text.empty()) {
        shadowed_text(painter, ImVec2(s.right - 34.0f, s.bottom - 74.0f), right_bottom, FontFamily::proportional,
                      16.0f, view.lower_right_text, rgb(220, 220, 220), 1.5f);
    }
}

void input_keys(OverlayPainter& painter, const Screen& s, const OverlayKeys& held) {
    // One key's place on a grid of 32 pixel cells. The flag is its index in the held keys, and the
    // width is counted in cells.
    struct Key {
        std::string_view label;
        std::size_t flag;
        float column, row, width;
    };
    // The flags do not follow the order of this table: "s" is 1 and "a" is 2. A changed order of
    // the held keys has to be matched here.
    static constexpr std::array<Key, 8> keys{{{"w", 0, 1.0f, 0.0f, 1.0f},
                                              {"a", 2, 0.0f, 1.0f, 1.0f},
                                              {"s", 1, 1.0f, 1.0f, 1.0f},
                                              {"d", 3, 2.0f, 1.0f, 1.0f},
                                              {"jump", 4, 0.0f, 2.0f, 1.5f},
                                              {"crouch", 5, 1.5f, 2.0f, 1.5f},
                                              {"m1", 6, 3.5f, 0.0f, 1.0f},
                                              {"m2", 7, 3.5f, 1.0f, 1.0f}}};
    // The grid is 4.5 cells wide, up to the right edge of the mouse keys, which is 144 pixels;
    // half of that, 72, centres it.
    const ImVec2 origin(s.cx - 72.0f, s.bottom - 198.0f);
    for (const Key& key : keys) {
        const bool down = held[key.flag];
        const ImVec2 min(origin.x + 32.0f * key.column, origin.y + 32.0f * key.row);
        // Taking off 4 pixels leaves a gap between neighbours. "jump", 1.5 cells wide, covers 0 to
        // 44 and "crouch" starts at 48.
        const ImVec2 max(min.x + 32.0f * key.width - 4.0f, min.y + 28.0f);
        painter.fill_rect(min, max, down ? rgb(255, 255, 255, 220) : rgb(0, 0, 0, 140), 3.0f);
        const ImVec2 at = placed(painter, ImVec2((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f), centre,
                                 FontFamily::proportional, 13.0f, key.label);
        // A held key has a light box, so its label turns black; the others are light on dark.
        painter.text(at, FontFamily::proportional, 13.0f, key.label, down ? black_at(1.0f) : rgb(200, 200, 200));
    }
}

void denied_mark(OverlayPainter& painter, const Screen& s, float opacity) {
    // The negated test also drops NaN, besides zero and negative opacity.
    if (!(opacity > 0.0f)) return;
    const OverlayColour colour = faded(rgb(255, 50, 40), opacity);
    painter.line(ImVec2(s.cx - 9.0f, s.cy - 9.0f), ImVec2(s.cx + 9.0f, s.cy + 9.0f), colour, 2.5f);
    painter.line(ImVec2(s.cx - 9.0f, s.cy + 9.0f), ImVec2(s.cx + 9.0f, s.cy - 9.0f), colour, 2.5f);
}

// The default takes tier 4 and above. It would take 0 as well, but the scoreboard does not ask for
// a colour at tier 0.
OverlayColour tier_colour(std::uint8_t tier) {
    switch (tier) {
    case 1: return rgb(79, 209, 165);
    case 2: return rgb(90, 169, 255);
    case 3: return rgb(180, 140, 255);
    default: return rgb(242, 193, 78);
    }
}

// Paints the panel from the top down, moving y by 26 for each line, and handles row clicks on the
// way. The target's first byte says whether a menu is open and its second holds the slot it
// belongs to. Gives the open menu's row and place, or nothing.
std::optional<PlayerMenuPlace> scoreboard(OverlayPainter& painter, const Screen& s, const OverlayScoreboard& board,
                                          ScoreboardPointerAreas& areas, std::array<std::uint8_t, 2>& target) {
    const float x0 = s.cx - 366.0f;
    const float y0 = s.top + 0.15f * s.height;
    const std::size_t n = board.rows.size();
    // Counts the title, the headings, one line per row, the spectators if there are any, and the
    // hint. Ten rows without spectators make 13 lines and a panel 370 high. A line added below has
    // to be counted here, as the panel is painted first.
    const std::size_t lines = n + 2 + (board.spectators.empty() ? 1 : 2);
    painter.fill_rect(ImVec2(x0, y0), ImVec2(x0 + 732.0f, y0 + static_cast<float>(lines) * 26.0f + 32.0f),
                      rgb(0, 0, 0, 190), 6.0f);
    painter.text(ImVec2(x0 + 16.0f, y0 + 16.0f), FontFamily::proportional, 18.0f,
                 fmt::format("{}  ·  {} players", board.header, n), white);
    float y = y0 + 42.0f;
    scoreboard_row(painter, x0, y, {"name", "rating", "frags", "deaths", "acc", "time", "ping"}, rgb(150, 150, 150),
                   std::nullopt);
    std::optional<PlayerMenuPlace> menu;
    for (std::size_t i = 0; i < n; ++i) {
        const ScoreRow& row = board.rows[i];
        y += 26.0f;
        const ImVec2 box_min(x0 + 6.0f, y - 4.0f);
        const ImVec2 box_max(x0 + 726.0f, y + 22.0f);
        // The highlighted own row takes this branch and is never offered as a click area, so it
        // opens no menu. Without the highlight it behaves like the other rows.
        if (board.own_row_highlight && row.slot == board.own_client) {
            painter.fill_rect(box_min, box_max, rgb(112, 148, 255, 50), 3.0f);
        } else if (board.mouse_free) {
            // Row areas are asked for just while the mouse is free, so a locked mouse can neither
            // hover nor click a row.
            const RowPointer pointer = areas.row_area(row.slot, ImRect(box_min, box_max));
            if (pointer.clicked) {
                // A click on the row whose menu is open closes it; a click on another row moves
                // the menu there. The old state has to be read before the target is overwritten.
                const bool was_open = target[0] != 0 && target[1] == row.slot;
                target = {static_cast<std::uint8_t>(was_open ? 0 : 1), row.slot};
            }
            // Tested after the click is handled, so the outline follows the new target in the same
            // frame.
            if (pointer.hovered || (target[0] != 0 && target[1] == row.slot)) {
                painter.outline_rect(box_min, box_max, white, 3.0f, 1.0f);
            }
        }
        std::optional<OverlayColour> name_colour;
        // With no rating, or tier 0, the name keeps the row's white.
        if (row.rating && row.rating->tier != 0) name_colour = tier_colour(row.rating->tier);
        const std::string accuracy =
            row.lg_shots == 0 ? std::string("-")
                              : fmt::format("{}%", static_cast<std::uint64_t>(row.lg_hits) * 100 / row.lg_shots);
        // The order of the texts must match the headings above. Time is minutes and two-digit
        // seconds, so 125 seconds reads "2:05".
        scoreboard_row(painter, x0, y,
                       {row.name, row.rating ? format_rating(*row.rating) : std::string("-"),
                        fmt::format("{}", row.frags), fmt::format("{}", row.deaths), accuracy,
                        fmt::format("{}:{:02}", row.seconds / 60, row.seconds % 60), fmt::format("{}", row.ping)},
                       white, name_colour);
        if (target[0] != 0 && target[1] == row.slot) {
            // Points into the board's rows, so it holds just as long as the view is unchanged. The
            // muted list goes by row index, not slot, and a row past its end counts as not muted.
            // The menu's corner is 8 pixels right of the panel, level with the row.
            menu = PlayerMenuPlace{&row, i < board.muted.size() ? board.muted[i] : std::uint8_t{0},
                                   ImVec2(x0 + 732.0f + 8.0f, y - 4.0f)};
        }
    }
    if (!board.spectators.empty()) {
        y += 26.0f;
        std::string names;
        for (const std::string& name : board.spectators) names += (names.empty() ? "" : ", ") + name;
        painter.text(ImVec2(x0 + 16.0f, y), FontFamily::proportional, 16.0f, fmt::format("spectators: {}", names),
                     rgb(170, 170, 170));
    }
    y += 26.0f;
    painter.text(ImVec2(x0 + 16.0f, y), FontFamily::proportional, 14.0f,
                 board.mouse_free ? "click a name for their menu · tab, esc or right-click locks the mouse"
                                  : "right-click to use the mouse",
                 rgb(130, 130, 130));
    // When the target's slot is no longer in the rows, the open flag is dropped, so a player who
    // later gets that slot does not find the menu already open.
    if (!menu) target[0] = 0;
    return menu;
}

void notice_and_broadcast(OverlayPainter& painter, const Screen& s, const OverlayView& view) {
    if (view.notice) {
        shadowed_text(painter, ImVec2(s.cx, s.top + 70.0f), centre_top, FontFamily::proportional, 18.0f,
                      *view.notice, gold, 1.0f);
    }
    if (view.broadcast) {
        // Clamped here because the background's alpha goes through black_at, which sets no limits.
        const float o = clamped(view.broadcast->opacity, 0.0f, 1.0f);
        const std::string text = fmt::format("varlo admins: {}", view.broadcast->text);
        // Wraps at 60% of the screen's width but not below 200 pixels: 1152 on a 1920 wide screen,
        // 200 on a 300 wide one.
        const float wrap = std::max(0.6f * s.width, 200.0f);
        // Measured with the wrap width it is later drawn with, so the backing box fits all wrapped
        // lines.
        const ImVec2 box = painter.text_size(FontFamily::proportional, 19.0f, text, wrap);
        const ImVec2 at(s.cx - box.x / 2.0f, s.top + 44.0f);
        painter.fill_rect(ImVec2(at.x - 12.0f, at.y - 5.0f), ImVec2(at.x + box.x + 12.0f, at.y + box.y + 5.0f),
                          black_at(190.0f / 255.0f * o), 3.0f);
        painter.text(at, FontFamily::proportional, 19.0f, text, faded(white, o), wrap);
    }
    if (!view.corner_text.empty()) {
        const ImVec2 box = painter.text_size(FontFamily::monospace, 12.0f, view.corner_text);
        // Placed from its measured width so the right edge keeps its 8 pixel margin whatever the
        // length of the text.
        const ImVec2 at(s.right - 8.0f - box.x, s.top + 8.0f);
        painter.fill_rect(ImVec2(at.x - 4.0f, at.y - 4.0f), ImVec2(at.x + box.x + 4.0f, at.y + box.y + 4.0f),
                          rgb(0, 0, 0, 160), 2.0f);
        painter.text(at, FontFamily::monospace, 12.0f, view.corner_text, rgb(220, 220, 220));
    }
}

}  // namespace

// Serves both the headings and the player rows, so their columns line up. The first text is
// left-aligned and can have its own colour; the other six end at fixed offsets from the panel's
// left edge.
void scoreboard_row(OverlayPainter& painter, float x, float y, const std::array<std::string, 7>& texts,
                    OverlayColour colour, std::optional<OverlayColour> first_colour) {
    painter.text(ImVec2(x + 16.0f, y), FontFamily::proportional, 16.0f, texts[0], first_colour.value_or(colour));
    static constexpr std::array<float, 6> right_edges{366.0f, 436.0f, 506.0f, 576.0f, 646.0f, 716.0f};
    for (std::size_t i = 0; i < right_edges.size(); ++i) {
        // One further on, as text 0 is the name and has no right edge in the table.
        const std::string& text = texts[i + 1];
        const float width = painter.text_size(FontFamily::proportional, 16.0f, text).x;
        painter.text(ImVec2(x + right_edges[i] - width, y), FontFamily::proportional, 16.0f, text, colour);
    }
}

// Draws two texts end to end and returns where the next one would begin, which lets callers chain
// more after it. An empty text is skipped and does not move the position.
ImVec2 shadowed_text_pair(OverlayPainter& painter, ImVec2 at, ui::FontFamily family, float size,
                          std::string_view first, OverlayColour first_colour, std::string_view second,
                          OverlayColour second_colour) {
    for (const auto& [text, colour] : {std::pair{first, first_colour}, std::pair{second, second_colour}}) {
        if (text.empty()) continue;
        painter.text(ImVec2(at.x + 1.0f, at.y + 1.0f), family, size, text, black_at(colour.a));
        painter.text(at, family, size, text, colour);
        // Advances by the text's width without the shadow's extra pixel, so joined texts keep
        // their normal spacing.
        at.x += painter.text_size(family, size, text).x;
    }
    return at;
}

std::span<const ui::BakedFontSize> overlay_font_sizes() {
    // Static, since the returned span refers to this array after the function has ended.
    static constexpr std::array<ui::BakedFontSize, 12> sizes{{
        {FontFamily::monospace, 12.0f},    {FontFamily::monospace, 18.0f},    {FontFamily::monospace, 28.0f},
        {FontFamily::monospace, 36.0f},    {FontFamily::proportional, 14.0f}, {FontFamily::proportional, 16.0f},
        {FontFamily::proportional, 17.0f}, {FontFamily::proportional, 18.0f}, {FontFamily::proportional, 19.0f},
        {FontFamily::proportional, 20.0f}, {FontFamily::proportional, 26.0f}, {FontFamily::proportional, 44.0f},
    }};
    return sizes;
}

// The order of the calls is the stacking order: what comes later covers what came before. The
// scoreboard therefore lies over the crosshair, chat and health, and the notice and broadcast lie
// over the scoreboard. Gives the scoreboard's open player menu, which the caller draws itself.
std::optional<PlayerMenuPlace> paint_overlays(OverlayPainter& painter, const OverlayView& view, ImRect screen_rect,
                                              ScoreboardPointerAreas& areas,
                                              std::array<std::uint8_t, 2>& menu_target) {
    const Screen s(screen_rect);
    if (view.speed) speed_text(painter, s, *view.speed);
    if (view.strafe_ring) strafe_ring(painter, s, *view.strafe_ring);
    if (view.speed_note) {
        // Sits 24 pixels below the speed's centre and is placed on its own, so it stays there when
        // no speed is shown.
        shadowed_text(painter, ImVec2(s.cx, s.top + 0.62f * s.height + 24.0f), centre, FontFamily::monospace, 18.0f,
                      *view.speed_note, white, 1.0f);
    }
    floating_texts(painter, view.floating_texts);
    if (view.marker_label) marker_label(painter, *view.marker_label);
    for (const OverlayLabel& label : view.marker_labels) marker_label(painter, label);
    kill_feed(painter, s, view.kill_feed);
    chat(painter, s, view);
    voice(painter, s, view);
    crosshair(painter, s, view);
    health(painter, s, view);
    // The weapon text is always painted, dimmed to grey while the weapon is not ready.
    shadowed_text(painter, ImVec2(s.right - 32.0f, s.bottom - 32.0f), right_bottom, FontFamily::monospace, 28.0f,
                  view.weapon_text, view.weapon_ready ? white : rgb(120, 120, 120), 2.0f);
    lines_and_states(painter, s, view);
    if (view.input_keys) input_keys(painter, s, *view.input_keys);
    denied_mark(painter, s, view.denied_mark);
    std::optional<PlayerMenuPlace> menu;
    // Without a scoreboard the target is left untouched and no menu is returned, so an open menu
    // disappears with the board and comes back with it if the target is still set.
    if (view.scoreboard) menu = scoreboard(painter, s, *view.scoreboard, areas, menu_target);
    notice_and_broadcast(painter, s, view);
    return menu;
}

}  // namespace varlo
