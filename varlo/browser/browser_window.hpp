#pragma once

// The server browser's screen, drawn each frame from ServerBrowser alone:
// the source tabs, the filter row, the sortable list of servers and the
// action row with the status. The same body fills the main menu's servers
// tab, the floating window "server browser" and the escape menu's servers
// tab, so tab, filters, sort and selection are shared and last for the run.
// Entry points: server_browser_window, server_browser_body, grey_text,
// shown_server_text, browser_cell_text, cell_is_grey, details_panel_height.

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/toolkit.hpp"
#include "varlo/browser/server_browser.hpp"

namespace varlo {

inline constexpr ImU32 grey_text = IM_COL32(160, 160, 160, 255);
inline constexpr float details_panel_height = 200.0f;
inline constexpr float browser_window_width = 960.0f;
inline constexpr float browser_window_height = 540.0f;

// At the main menu the body fills the current area; elsewhere it sits in
// the window "server browser" (960 x 540, centred when first shown) with a
// close button. The window stays open only if it was open, its close button
// was not pressed and no join was asked for. The server to join, if any.
std::optional<SocketAddress> server_browser_window(ui::UiContext& context, ServerBrowser& browser);

// Everything inside the area; the server to join, if any.
std::optional<SocketAddress> server_browser_body(ui::UiContext& context, ServerBrowser& browser);

// A server's text as a cell shows it: control characters (a line feed
// would break the row) as U+FFFD, everything else as sent.
std::string shown_server_text(std::string_view text);

// The text of a row's cell in a column: the server's values, or for a
// server without info the address and "asking..." or "no answer".
std::string browser_cell_text(const ServerEntry& entry, const SocketAddress& address, BrowserColumn column);

// Grey: every cell of a server of another version, and the "asking..." or
// "no answer" of a server without info.
bool cell_is_grey(const ServerEntry& entry, BrowserColumn column);

}  // namespace varlo
