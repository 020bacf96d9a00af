/*
 * Sets up players in a test game and turns the game's events into readable text for failure
 * messages. Players are written straight into the state's slot list, and an event is printed by
 * handing the value it holds to the matching overload.
 */
#include "tests/support/game_fixture.hpp"

#include <string>
#include <variant>

namespace varlo {

Player& GameFixture::put_player(std::uint64_t slot, std::int32_t health) {
    // Slot 3 in an empty list grows it to 4; a longer list is never shortened.
    if (state.players.size() <= slot) state.players.resize(slot + 1);
    state.players[slot] = Player{};
    state.players[slot]->health = health;
    return *state.players[slot];
}

void PrintTo(const FightResult& r, std::ostream* out) {
    *out << "FightResult{a=" << r.a << " b=" << r.b << " damage_a=" << r.damage_a << " damage_b=" << r.damage_b
         << " ranked=" << r.ranked << " result=" << int{r.result} << " a_id="
         << (r.a_steam_id ? std::to_string(*r.a_steam_id) : "none")
         << " b_id=" << (r.b_steam_id ? std::to_string(*r.b_steam_id) : "none") << "}";
}

void PrintTo(const Respawn& r, std::ostream* out) {
    *out << "Respawn{slot=" << r.slot << " at=" << r.spawn.origin.x << "," << r.spawn.origin.y << ","
         << r.spawn.origin.z << "}";
}

void PrintTo(const Frag& f, std::ostream* out) {
    *out << "Frag{killer=" << f.killer << " victim=" << f.victim << " knife=" << f.knife
         << " telefrag=" << f.telefrag << "}";
}

void PrintTo(const GameEvent& event, std::ostream* out) {
    // An alternative without its own overload would convert back to GameEvent and recurse without
    // end.
    std::visit([out](const auto& e) { PrintTo(e, out); }, event);
}

}  // namespace varlo
