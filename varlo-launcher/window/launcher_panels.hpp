#pragma once

// The launcher window's content, laid out anew every frame: the top panel
// (title, account line, three fixed lines), the bottom panel (installed
// versions, message line, the "varlo>" prompt) and the central area
// (launch buttons with the game's shortcut row, the server app button,
// the update check, the updates row with older versions, the news). The
// panels read the window's state and change only its settings, the
// older-versions pick and the frame's action; revealed texts go through
// the window's reveal in drawing order.
// Entry points: launcher_panels, account_line_texts, news_display_text,
// news_box_limit, no_version_text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit.hpp"
#include "varlo-launcher/window/launcher_action.hpp"
#include "varlo-launcher/window/launcher_state.hpp"

namespace varlo {

// The bottom row's text with nothing installed.
inline constexpr std::string_view no_version_text =
    "none installed (install one with varlo-launcher --install <build folder>)";

// The news box shows at most this much of the news: a reply of up to
// 10 MiB is never scrambled and wrapped whole in every frame.
inline constexpr std::size_t news_box_limit = 64 * 1024;

// The news as the box shows it: cut at a character boundary within the
// limit, then "…" when anything was cut.
std::string news_display_text(std::string_view news);

// The account line's labels as they stand from the left, with their style.
enum class TextStyle : std::uint8_t { plain, weak, strong, grey };
struct StyledText {
    std::string text;
    TextStyle style = TextStyle::plain;
    friend bool operator==(const StyledText&, const StyledText&) = default;
};
std::vector<StyledText> account_line_texts(const AccountState& account);

// Lays the three panels out; the action the frame's clicks and prompt left
// (the last one wins).
std::optional<LauncherAction> launcher_panels(ui::UiContext& context, LauncherWindow& window);

}  // namespace varlo
