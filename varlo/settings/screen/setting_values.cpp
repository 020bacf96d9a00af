/*
 * Converts between the value text a cvar holds and what the screen's editors need: number parsing
 * on the way in, a quoted console command on the way out. settings_query must run before
 * setting_matches, because matching compares letters exactly and relies on the query being lowered
 * already. The functions keep no state, so the screen can call them anew for each row it draws.
 */
#include "varlo/settings/screen/setting_values.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "common/tokenizer.hpp"

namespace varlo {

namespace {

// Inherits the call operators of several lambdas, so that std::visit picks one by the type of the
// kind. A kind without a matching lambda in setting_hint does not compile.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
// Spelled out: not every compiler the fuzz build uses deduces an
// aggregate's arguments by itself.
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

}  // namespace

std::string settings_query(std::string_view search) { return ascii_lower(trim_white_space(search)); }

// Only the help text is lowered here, since console names are lower case already. A raw "FOV"
// would find nothing in the help, while "fov" can.
bool setting_matches(const Cvar& cvar, std::string_view query) {
    if (query.empty()) return false;
    return cvar.name.find(query) != std::string::npos || ascii_lower(cvar.help).find(query) != std::string::npos;
}

float setting_number(std::string_view value) { return number_of(trim_white_space(value)); }

std::int32_t integer_editor_value(std::string_view value, setting_kind::IntRange range) {
    // std::round takes halves away from zero; the cast saturates.
    const auto rounded = saturating_cast<std::int32_t>(std::round(setting_number(value)));
    // With the range 60 to 150, "59.5" rounds to 60 and stays, and "200" becomes 150. Casting
    // before this step needs the saturation, as a plain cast of a float beyond the integer range
    // is undefined.
    return std::clamp(rounded, range.lo, range.hi);
}

// A range of 0 to 1 moves 0.005 per point; 0 to 0.1 would give 0.0005 and is raised to 0.001, so
// narrow ranges still respond to dragging.
float float_drag_speed(setting_kind::FloatRange range) { return std::max((range.hi - range.lo) / 200.0f, 0.001f); }

std::string set_command(std::string_view name, std::string_view value) {
    // A quote inside the value would end the quoted text early, so a"b is written as "ab".
    return fmt::format("set {} \"{}\"", name, without_double_quotes(value));
}

std::string setting_hint(const std::optional<SettingInfo>& info) {
    if (!info) return "text";
    return std::visit(Overloaded{
                          [](const setting_kind::Toggle&) { return std::string("0 / 1"); },
                          [](const setting_kind::IntRange& range) { return fmt::format("{} – {}", range.lo, range.hi); },
                          [](const setting_kind::FloatRange& range) {
                              return fmt::format("{} – {}", format_f32(range.lo), format_f32(range.hi));
                          },
                          [](const setting_kind::Choice& choice) { return fmt::format("{}", fmt::join(choice.words, " / ")); },
                          [](const setting_kind::Text&) { return std::string("text"); },
                      },
                      info->kind);
}

}  // namespace varlo
