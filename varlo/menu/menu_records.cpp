/*
 * Builds the menus' starting records, with both reveals of a menu counting from the same instant
 * so that header and body start together.
 */
#include "varlo/menu/menu_records.hpp"

#include <limits>
#include <utility>

namespace varlo {

namespace {

ui::ScreenReveal reveal_at(Instant now, float rate) {
    ui::ScreenReveal reveal;
    reveal.state.start = now;
    reveal.state.rate = rate;
    reveal.state.duration = 0.6f;
    reveal.state.lead = 0.15f;
    return reveal;
}

}  // namespace

ui::ScreenReveal header_reveal_at(Instant now) { return reveal_at(now, 900.0f); }
// An infinite rate leaves no character waiting for its turn, so the body is due whole from the
// start.
ui::ScreenReveal body_reveal_at(Instant now) { return reveal_at(now, std::numeric_limits<float>::infinity()); }

MenuScreen create_menu_screen(Instant now, std::string backend_base) {
    MenuScreen screen;
    screen.header_reveal = header_reveal_at(now);
    screen.body_reveal = body_reveal_at(now);
    // Hashed without a seed, so the id does not depend on the window it is used in.
    screen.prompt_field_id = ImHashStr("menu prompt field");
    screen.map_list = {"square"};
    screen.chosen_map = "square";
    screen.backend_base = std::move(backend_base);
    return screen;
}

EscapeMenu create_escape_menu(Instant now) {
    EscapeMenu menu;
    menu.header_reveal = header_reveal_at(now);
    menu.body_reveal = body_reveal_at(now);
    return menu;
}

}  // namespace varlo
