/*
 * Checks that register_game_cvars fills an empty console in a fixed order, with the server cvars
 * first, then movement, then rules, and that the handles it returns lead to the right cvars. A
 * value set before registration has to survive it, while the default comes from the game.
 */
#include "server/sim/game_cvars.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"

namespace varlo {
namespace {

struct CvarCase {
    std::string name;
    std::string default_value;
    std::string help;
};

// The order is part of the check: each row's index must equal the handle of the cvar registered at
// that place, so a new server cvar needs its row in the same position and its handle in the test's
// list.
const std::vector<CvarCase> server_game_cvars = {
    {"sv_tickrate", "250", "server ticks per second (1-1000); 250 = one tick per 4 ms movement step"},
    {"sv_antilag_maxms", "80",
     "antilag rewinds hit checks at most this many ms (players with a higher ping lead the rest)"},
    {"sv_netmode", "q3",
     "q3 = classic (others up to date, antilag up to sv_antilag_maxms); source = cs style (others 2 ticks back, "
     "lag compensation up to sv_maxunlag)"},
    {"sv_maxunlag", "1000", "source netmode: lag compensation rewinds hit checks at most this many ms"},
    {"sv_ranked", "0",
     "1 = ranked server: fights between two competitive players change ratings (official servers; needs "
     "sv_rankedkey)"},
    {"g_mode", "lgduel", "game mode, used from the next map load: lgduel / practice"},
};

TEST(GameCvars, RegistersTheServerCvarsThenMovementThenRules) {
    Console console{"/nonexistent-varlo-cfg"};
    const GameCvars cvars = register_game_cvars(console);
    const std::vector<CvarHandle> handles = {cvars.tickrate, cvars.antilag_maxms, cvars.netmode,
                                             cvars.maxunlag, cvars.ranked,        cvars.mode};
    // Stops the test before the loop indexes past the end of a console that registered too little.
    ASSERT_GT(console.cvars.size(), server_game_cvars.size());
    for (std::size_t i = 0; i < server_game_cvars.size(); ++i) {
        SCOPED_TRACE(server_game_cvars[i].name);
        EXPECT_EQ(handles[i], i);
        const Cvar& cvar = console[handles[i]];
        EXPECT_EQ(cvar.name, server_game_cvars[i].name);
        EXPECT_EQ(cvar.value, server_game_cvars[i].default_value);
        EXPECT_EQ(cvar.default_value, server_game_cvars[i].default_value);
        EXPECT_EQ(cvar.help, server_game_cvars[i].help);
        EXPECT_TRUE(cvar.registered);
    }
    EXPECT_EQ(console[cvars.move.gravity].name, "g_gravity");
    EXPECT_EQ(cvars.move.gravity, server_game_cvars.size());
    EXPECT_EQ(console[cvars.rules.max_health].name, "g_maxhealth");
    // Handles grow in order of registration, so comparing a rules handle with a movement one shows
    // which group came first.
    EXPECT_GT(cvars.rules.max_health, cvars.move.knife_edgebug);
}

// A config may set a game cvar before the game registers it: the value stays.
TEST(GameCvars, KeepAValueSetBeforeRegistration) {
    Console console{"/nonexistent-varlo-cfg"};
    // Registration must adopt this entry instead of adding a second one: the handle and the value
    // source stay, and the default becomes q3.
    const CvarHandle early = create_cvar(console, "sv_netmode", "source", "", false);
    const GameCvars cvars = register_game_cvars(console);
    EXPECT_EQ(cvars.netmode, early);
    EXPECT_EQ(console[cvars.netmode].value, "source");
    EXPECT_EQ(console[cvars.netmode].default_value, "q3");
    EXPECT_TRUE(console[cvars.netmode].registered);
}

}  // namespace
}  // namespace varlo
