#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <variant>

#include "common/console.hpp"
#include "common/cvar.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_state.hpp"
#include "world/square.hpp"

namespace varlo {

// A console with the cvars the game reads, and a game on the square map.
struct GameFixture {
    Console console{"/nonexistent-varlo-cfg"};
    GameCvars cvars = register_game_cvars(console);
    GameState state = new_game_state(square_world(), cvars, std::chrono::system_clock::time_point{std::chrono::seconds(1)});

    // A living player in the slot, at full default health. The reference lasts
    // until the next player is put in a slot past the end.
    Player& put_player(std::uint64_t slot, std::int32_t health = 100) {
        if (state.players.size() <= slot) state.players.resize(slot + 1);
        state.players[slot] = Player{};
        state.players[slot]->health = health;
        return *state.players[slot];
    }

    Player& at(std::uint64_t slot) { return *state.players.at(slot); }

    void set(std::string_view name, std::string_view value) { set_cvar(console, *find_cvar(console, name), value); }

    std::string_view value(std::string_view name) const { return console[*find_cvar(console, name)].value; }
};

inline void PrintTo(const FightResult& r, std::ostream* out) {
    *out << "FightResult{a=" << r.a << " b=" << r.b << " damage_a=" << r.damage_a << " damage_b=" << r.damage_b
         << " ranked=" << r.ranked << " result=" << int{r.result} << " a_id="
         << (r.a_steam_id ? std::to_string(*r.a_steam_id) : "none")
         << " b_id=" << (r.b_steam_id ? std::to_string(*r.b_steam_id) : "none") << "}";
}

inline void PrintTo(const Respawn& r, std::ostream* out) {
    *out << "Respawn{slot=" << r.slot << " at=" << r.spawn.origin.x << "," << r.spawn.origin.y << ","
         << r.spawn.origin.z << "}";
}

inline void PrintTo(const Frag& f, std::ostream* out) {
    *out << "Frag{killer=" << f.killer << " victim=" << f.victim << " knife=" << f.knife
         << " telefrag=" << f.telefrag << "}";
}

inline void PrintTo(const GameEvent& event, std::ostream* out) {
    std::visit([out](const auto& e) { PrintTo(e, out); }, event);
}

}  // namespace varlo
