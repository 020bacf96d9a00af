#include "varlo/menu/menu_prompt_panel.hpp"

#include <algorithm>

#include "ui/menu_prompt.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo {

namespace {

constexpr ImU32 recent_line_colour = IM_COL32(140, 140, 140, 255);

}  // namespace

std::vector<std::string_view> recent_console_lines(const std::deque<std::string>& lines) {
    const std::size_t count = std::min(lines.size(), recent_line_count);
    std::vector<std::string_view> recent;
    recent.reserve(count);
    for (std::size_t index = lines.size() - count; index < lines.size(); ++index) recent.emplace_back(lines[index]);
    return recent;
}

void menu_prompt_panel(ui::UiContext& context, std::span<const std::string_view> recent,
                       std::optional<std::string>& submitted, std::string& prompt_line, std::uint64_t field_id) {
    for (std::string_view line : recent) ui::label(context, line, recent_line_colour);
    std::optional<std::string> typed;
    ui::menu_prompt_line(context, "varlo>", static_cast<ImGuiID>(field_id), prompt_line, typed);
    if (!typed) return;
    const bool blank = std::all_of(typed->begin(), typed->end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
    if (!blank) submitted = std::move(typed);
}

}  // namespace varlo
