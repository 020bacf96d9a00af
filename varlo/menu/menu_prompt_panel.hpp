#pragma once

// The game menu's prompt panel: the last console lines it is handed, then
// the "varlo>" prompt line. A submitted line that is only white space is
// dropped; any other comes back whole for the console.
// Entry points: recent_console_lines, menu_prompt_panel.

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit.hpp"

namespace varlo {

inline constexpr std::size_t recent_line_count = 4;

// The last four lines (fewer when there are fewer), oldest first, borrowed.
std::vector<std::string_view> recent_console_lines(const std::deque<std::string>& lines);

void menu_prompt_panel(ui::UiContext& context, std::span<const std::string_view> recent,
                       std::optional<std::string>& submitted, std::string& prompt_line, std::uint64_t field_id);

}  // namespace varlo
