#pragma once

// A game on the square map with the cvars it reads, for the game's suites
// and benchmarks, and how failed expectations print its events.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string_view>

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
    Player& put_player(std::uint64_t slot, std::int32_t health = 100);

    Player& at(std::uint64_t slot) { return *state.players.at(slot); }

    void set(std::string_view name, std::string_view value) { set_cvar(console, *find_cvar(console, name), value); }

    std::string_view value(std::string_view name) const { return console[*find_cvar(console, name)].value; }
};

// How failed expectations print the game's events.
void PrintTo(const FightResult& r, std::ostream* out);
void PrintTo(const Respawn& r, std::ostream* out);
void PrintTo(const Frag& f, std::ostream* out);
void PrintTo(const GameEvent& event, std::ostream* out);

}  // namespace varlo
