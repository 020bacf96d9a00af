#include <charconv>
#include <cmath>
#include <string_view>

#include "common/cvar.hpp"
#include "varlo/menu/menu_frame.hpp"

namespace varlo {

namespace {

// Whether the whole text reads as a number equal to zero; a text that is
// not a number is not zero.
bool is_exact_zero(std::string_view text) {
    float value = 1.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value == 0.0f;
}

}  // namespace

MenuCvars read_menu_cvars(const Console& console) {
    MenuCvars cvars;
    if (const auto speed = find_cvar(console, "cl_menuspeed")) {
        const Cvar& cvar = console[*speed];
        // A value that does not read as a number is its own zero here.
        const float value = cvar.number;
        cvars.speed = std::isnan(value) || value < 0.0f ? 0.0f : value;
    }
    if (const auto decode = find_cvar(console, "cl_menudecode")) {
        const std::string& value = console[*decode].value;
        cvars.lead = is_exact_zero(value) ? 0.0f : 0.15f;
    }
    if (const auto beam = find_cvar(console, "cl_menubeam")) {
        cvars.beam = !is_exact_zero(console[*beam].value);
    }
    return cvars;
}

}  // namespace varlo
