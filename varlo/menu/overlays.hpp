#pragma once

// The in-game overlays: speed, strafe ring, crosshair, health, kill feed,
// chat, voice, fight result, input keys, scoreboard and the text lines,
// painted over the 3-D view from the frame's OverlayView; the scoreboard's
// rows are click areas that open, move and close the player menu.
// Entry points: paint_overlays, scoreboard_row, shadowed_text_pair,
// ScoreboardPointerAreas, player_menu, player_menu_reveal,
// draw_overlays, overlay_font_sizes.

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/instant.hpp"
#include "ui/reveal.hpp"
#include "ui/toolkit.hpp"
#include "varlo/menu/overlay_painter.hpp"
#include "varlo/menu/overlay_view.hpp"

namespace varlo {

struct MenuFrame;

// The pointer state of one scoreboard row's click area this frame.
struct RowPointer {
    bool hovered = false;
    bool clicked = false;  // a primary-button click
};

// Where the scoreboard's click areas come from: the toolkit in the client,
// a fake in tests.
class ScoreboardPointerAreas {
public:
    virtual ~ScoreboardPointerAreas() = default;
    virtual RowPointer row_area(std::uint8_t client, ImRect box) = 0;
};

// What painting the scoreboard leaves for the player menu: the row the
// menu belongs to and the top-left corner of its area, when it shows.
struct PlayerMenuPlace {
    const ScoreRow* row = nullptr;
    std::uint8_t muted = 0;
    ImVec2 top_left;
};

// One scoreboard row at size 16: the first text left-aligned at x + 16, the
// other six right-aligned at x + 366, 436, 506, 576, 646 and 716; `y` is
// the texts' top.
void scoreboard_row(OverlayPainter& painter, float x, float y, const std::array<std::string, 7>& texts,
                    OverlayColour colour, std::optional<OverlayColour> first_colour);

// Two texts one after the other, each first one unit right and down in
// black at its opacity, then in its colour; returns the end point.
ImVec2 shadowed_text_pair(OverlayPainter& painter, ImVec2 at, ui::FontFamily family, float size,
                          std::string_view first, OverlayColour first_colour, std::string_view second,
                          OverlayColour second_colour);

// The family and size of every text the overlays paint apart from the
// toolkit's own size: each needs an atlas font of its own to stay sharp.
std::span<const ui::BakedFontSize> overlay_font_sizes();

// Paints the whole view onto `screen`; the scoreboard's rows go through
// `areas` and update `menu_target` (open flag, client number). The result
// says where the player menu goes this frame, if anywhere.
std::optional<PlayerMenuPlace> paint_overlays(OverlayPainter& painter, const OverlayView& view, ImRect screen,
                                              ScoreboardPointerAreas& areas,
                                              std::array<std::uint8_t, 2>& menu_target);

// The small window over the scoreboard for one player: name, sensitivity,
// and the copy, mute, vote-kick and report rows; copies go to the
// clipboard through the toolkit, the rest become `commands`.
void player_menu(ui::UiContext& context, const ScoreRow& row, bool sens_copied, bool steam_copied, bool muted,
                 ui::RevealState& reveal, PlayerMenuState& state, Instant now, std::vector<std::string>& commands);

// The player menu's reveal, made fresh each frame: everything shows at once.
ui::RevealState player_menu_reveal(Instant now);

// The menu frame's overlays: the view painted on the root area, then the
// player menu; its commands replace the frame's overlay commands.
void draw_overlays(ui::UiContext& context, MenuFrame& frame, Instant now);

}  // namespace varlo
