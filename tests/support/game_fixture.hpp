#pragma once

// A game on the square map for the game's tests, with the console holding
// every cvar the game reads; and how game events print in failure messages.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <variant>

#include "common/console.hpp"
#include "common/cvar.hpp"
#include "game/game_rules.hpp"
#include "game/move_params.hpp"
#include "server/sim/game_event.hpp"
#include "server/sim/game_mode.hpp"
#include "server/sim/game_state.hpp"
#include "world/square.hpp"
#include "tests/support/game_cvars.hpp"

namespace varlo {

// A console with the cvars the game reads, and a game on the square map.
struct GameFixture {
    Console console{"/nonexistent-varlo-cfg"};
    RuleCvars rule_cvars;
    MoveCvars move_cvars;
    GameCvarHandles handles;
    GameState state;

    GameFixture();

    // A living player in the slot, at full default health. The reference lasts
    // until the next player is put in a slot past the end.
    Player& put_player(std::uint64_t slot, std::int32_t health = 100);

    Player& at(std::uint64_t slot);

    void set(std::string_view name, std::string_view value);

    std::string_view value(std::string_view name) const;
};

void PrintTo(const FightResult& r, std::ostream* out);
void PrintTo(const Respawn& r, std::ostream* out);
void PrintTo(const Frag& f, std::ostream* out);
void PrintTo(const GameEvent& event, std::ostream* out);

}  // namespace varlo
