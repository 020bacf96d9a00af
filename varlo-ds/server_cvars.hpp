#pragma once

// The cvars the dedicated server program itself owns (port, client limits,
// master, ranked key, testing network conditions) and the gameplay cvars it
// registers for the game. Entry points: register_program_cvars,
// register_gameplay_cvars. Registration only; nothing here reads a value.

#include <string_view>

#include "common/console.hpp"
#include "game/game_rules.hpp"
#include "game/move_params.hpp"
#include "net/net_simulator_cvars.hpp"
#include "server/sim/game_state.hpp"

namespace varlo {

// The backend's own address, where the server lists itself unless told
// otherwise.
inline constexpr std::string_view default_master_address = "https://backend.varlo.gg";

// The handles of the program's own cvars; those the game reads are in
// `game`, the rest stay with the main loop.
struct ServerCvars {
    CvarHandle port = 0;            // net_port
    CvarHandle maxclients = 0;      // sv_maxclients
    CvarHandle maxspectators = 0;   // sv_maxspectators
    SimulatorCvars simulator{};     // net_fakelag, net_fakejitter, net_fakeloss
    CvarHandle public_listing = 0;  // sv_public
    CvarHandle master = 0;          // sv_master
    CvarHandle ranked_key = 0;      // sv_rankedkey, secret
    GameCvarHandles game;           // sv_tickrate ... g_mode
};

// The fifteen cvars of the program itself; the ranked key is marked secret
// before anything can show it.
ServerCvars register_program_cvars(Console& console);

// The movement and game-rule cvars, in that order.
struct GameplayCvars {
    MoveCvars move;
    RuleCvars rules;
};

GameplayCvars register_gameplay_cvars(Console& console);

}  // namespace varlo
