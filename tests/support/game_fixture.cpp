#include "tests/support/game_fixture.hpp"

#include <chrono>
#include <ostream>
#include <string>
#include <variant>

#include "common/cvar.hpp"
#include "world/square.hpp"
#include "tests/support/game_cvars.hpp"

namespace varlo {

GameFixture::GameFixture()
    : rule_cvars(register_rule_cvars(console)),
      move_cvars(register_move_cvars(console)),
      handles(test::register_game_cvar_handles(console)),
      state(new_game_state(square_world(), rule_cvars, move_cvars, handles,
                           std::chrono::system_clock::time_point{std::chrono::seconds(1)})) {}

Player& GameFixture::put_player(std::uint64_t slot, std::int32_t health) {
    if (state.players.size() <= slot) state.players.resize(slot + 1);
    state.players[slot] = Player{};
    state.players[slot]->health = health;
    return *state.players[slot];
}

Player& GameFixture::at(std::uint64_t slot) { return *state.players.at(slot); }

void GameFixture::set(std::string_view name, std::string_view value) {
    set_cvar(console, *find_cvar(console, name), value);
}

std::string_view GameFixture::value(std::string_view name) const { return console[*find_cvar(console, name)].value; }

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
    std::visit([out](const auto& e) { PrintTo(e, out); }, event);
}

}  // namespace varlo
