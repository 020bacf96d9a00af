/*
 * Checks what a server holds before anyone joins: its console variables, the size and starting
 * state of its slots, the ids of ranked fights, and the pace of the test harness's loop. The
 * variable tests register into a bare Console, while the table and loop tests build a whole
 * ServerHarness and pass it a callback that sets variables by name. Expected values sit in tables
 * beside the tests.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "server/host/host.hpp"
#include "tests/server/host/server_harness.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

struct CvarCase {
    std::string name;
    std::string default_value;
    std::string help;
};

// Row order is part of the check: row i is compared with console.cvars[i] and with the i-th handle
// below, so a new variable belongs here at the place where it is registered.
const std::vector<CvarCase> host_cvars = {
    {"sv_demos", "0",
     "1 = record everything on this server (for reviewing reports): a file per hour and per map, in "
     ".varlo\\serverdemos"},
    {"sv_demos_keepdays", "7", "server demos older than this many days are deleted (0 = keep forever)"},
    {"sv_requireauth", "0",
     "1 = only players signed in to varlo may join (official servers); 0 = anyone (lan, offline)"},
    {"sv_bans", "0",
     "1 = keep out players the varlo admins banned (official servers always do); needs sv_requireauth 1 to catch "
     "everyone"},
    {"sv_cheats", "0", "1 = allow noclip and other test commands"},
    {"sv_hostname", "varlo server", "the server's name in the server browser"},
    {"sv_chat_maxlength", "150", "longest chat message, in characters"},
    {"sv_chat_rate", "4", "most chat messages a player may send per 5 seconds"},
    {"sv_chat_mutetime", "10", "seconds a player is muted for going over sv_chat_rate"},
    {"sv_voice", "1", "1 = voice chat on"},
    {"sv_voice_range", "768", "voice chat reaches players this close (units); voice is mono with no direction"},
};

TEST(ServerCvars, RegistersElevenCvarsInOrderWithDefaultsAndHelp) {
    Console console("/nonexistent-varlo-cfg");
    HostSettings settings = register_host_cvars(console);
    // A mismatch has to stop the test, because the loop below indexes console.cvars by the length
    // of host_cvars and would run past a shorter list.
    ASSERT_EQ(console.cvars.size(), host_cvars.size());
    for (std::size_t i = 0; i < host_cvars.size(); ++i) {
        SCOPED_TRACE(host_cvars[i].name);
        const Cvar& cvar = console.cvars[i];
        EXPECT_EQ(cvar.name, host_cvars[i].name);
        EXPECT_EQ(cvar.value, host_cvars[i].default_value);
        EXPECT_EQ(cvar.default_value, host_cvars[i].default_value);
        EXPECT_EQ(cvar.help, host_cvars[i].help);
        EXPECT_TRUE(cvar.registered);
    }
    const HostCvars& c = settings.cvars;
    // The handles stand in the same order as the rows of host_cvars. Two handles swapped in the
    // returned settings would pass the loop above, which goes by registration order, and are
    // caught here.
    std::vector<CvarHandle> handles = {settings.demo_recorder.demos_cvar, settings.demo_recorder.keepdays_cvar,
                                       c.requireauth, c.bans, c.cheats, c.hostname, c.chat_maxlength, c.chat_rate,
                                       c.chat_mutetime, c.voice, c.voice_range};
    for (std::size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(console[handles[i]].name, host_cvars[i].name);
    EXPECT_TRUE(settings.demo_recorder.kept_texts.empty());
    EXPECT_FALSE(settings.demo_recorder.open.has_value());
}

TEST(ServerCvars, DemoFolderIsInTheDataFolder) {
    testing::TempFolder home;
    testing::ScopedEnv env;
    // With LOCALAPPDATA removed, a value from the machine running the test can't take part, and
    // the expected path follows from HOME.
    env.unset("LOCALAPPDATA");
    env.set("HOME", home.path().string());
    Console console("/nonexistent-varlo-cfg");
    EXPECT_EQ(register_host_cvars(console).demo_recorder.folder, home / ".varlo" / "serverdemos");
}

// Registration doesn't overwrite a value given earlier, but it does fill in the default and the
// help text, which was empty until then.
TEST(ServerCvars, ValueSetBeforeRegistrationIsKept) {
    Console console("/nonexistent-varlo-cfg");
    create_cvar(console, "sv_hostname", "my own server", "", false);
    HostSettings settings = register_host_cvars(console);
    const Cvar& hostname = console[settings.cvars.hostname];
    EXPECT_EQ(hostname.value, "my own server");
    EXPECT_EQ(hostname.default_value, "varlo server");
    EXPECT_EQ(hostname.help, "the server's name in the server browser");
}

// The settings are strings because they go in as console text; the counts are what the host makes
// of them.
struct TableSizeCase {
    std::string name;
    std::string maxclients;
    std::string maxspectators;
    std::uint64_t players;
    std::uint64_t spectators;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TableSizeCase. Failures then show the case name instead of the raw object.
void PrintTo(const TableSizeCase& c, std::ostream* out) { *out << c.name; }

class HostTables : public ::testing::TestWithParam<TableSizeCase> {};

TEST_P(HostTables, EveryPerSlotTableMatchesTheConnectionTable) {
    const TableSizeCase& c = GetParam();
    test::ServerHarness server([&](Console& console) {
        set_cvar(console, *find_cvar(console, "sv_maxclients"), c.maxclients);
        set_cvar(console, *find_cvar(console, "sv_maxspectators"), c.maxspectators);
    });
    const Host& host = server.host;
    std::size_t slots = c.players + c.spectators;
    EXPECT_EQ(host.max_players, c.players);
    EXPECT_EQ(host.max_spectators, c.spectators);
    EXPECT_EQ(host.net.slot_count(), slots);
    EXPECT_EQ(host.clients.size(), slots);
    EXPECT_EQ(host.clients.size(), slots);
    EXPECT_EQ(host.clients.size(), slots);
    EXPECT_EQ(host.clients.size(), slots);
    EXPECT_EQ(host.clients.size(), slots);
    EXPECT_EQ(host.clients.size(), slots);
    EXPECT_EQ(host.clients.size(), slots);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        EXPECT_FALSE(host.clients[slot].name);
        EXPECT_FALSE(host.clients[slot].sign_in);
        EXPECT_EQ(host.clients[slot].spectator.mode, SpectatorMode::none);
        EXPECT_EQ(host.clients[slot].voice.tokens, 10.0f);
        EXPECT_EQ(host.clients[slot].snapshots.has_ack, 0);
        EXPECT_TRUE(host.clients[slot].snapshots.sent.empty());
        EXPECT_FALSE(host.clients[slot].sens);
    }
    EXPECT_FALSE(host.last_periodic);
    EXPECT_FALSE(host.last_settings);
    EXPECT_FALSE(host.vote.running);
    EXPECT_TRUE(host.ranked_queue.empty());
    EXPECT_EQ(host.fight_count, 0u);
    EXPECT_FALSE(host.backend_key);
    EXPECT_FALSE(host.official);
}

// Players are held to 1 to 64 and spectators to 0 to 64, so 100 gives 64, 0 still gives one
// player, and -3 gives no spectators. Text that is no number ends at the lower bound. A fraction
// is dropped, not rounded: 2.9 gives 2.
INSTANTIATE_TEST_SUITE_P(Sizes, HostTables,
                         ::testing::Values(TableSizeCase{"defaults", "8", "8", 8, 8},
                                         TableSizeCase{"players_capped", "100", "2", 64, 2},
                                         TableSizeCase{"spectators_capped", "1", "99", 1, 64},
                                         TableSizeCase{"at_least_one_player", "0", "0", 1, 0},
                                         TableSizeCase{"negative_spectators", "4", "-3", 4, 0},
                                         TableSizeCase{"not_numbers", "many", "few", 1, 0},
                                         TableSizeCase{"fraction_dropped", "2.9", "1.5", 2, 1}),
                         [](const auto& item) { return item.param.name; });

// The prefix is padded to 16 digits, so 1 becomes fifteen zeros and a 1. The count is plain
// decimal: 12 stays 12 and isn't written as c.
TEST(RankedFightId, PrefixAsSixteenHexDigitsThenTheCount) {
    EXPECT_EQ(ranked_fight_id(0x0123456789abcdefu, 7), "0123456789abcdef-7");
    EXPECT_EQ(ranked_fight_id(1, 12), "0000000000000001-12");
    EXPECT_EQ(ranked_fight_id(0xffffffffffffffffu, 1), "ffffffffffffffff-1");
}

}  // namespace
}  // namespace varlo

namespace varlo {
namespace {

// The stand-in loop runs one world tick per 1 / sv_tickrate seconds before
// its work between ticks.
TEST(ServerHarnessLoop, RunsWorldTicksAtTheTickRate) {
    // The clock advances by whole ticks: at 250 a tick is 4000 us, so 3 ticks make 12000. Ten
    // rounds of 1 ms hold just two full 4 ms steps, yet three ticks are expected, because the
    // first doesn't wait for a full interval.
    struct Case {
        const char* tickrate;
        int rounds;  // 1 ms each
        std::uint64_t ticks;
        std::uint64_t clock_us;
    };
    // nan behaves like 250, and 5000 like 1000, which is one tick of 1000 us per round. At 100 a
    // tick is 10 ms, so 25 rounds give three ticks, or 30000 us.
    for (Case c : {Case{"250", 10, 3, 12000}, Case{"nan", 10, 3, 12000}, Case{"1000", 5, 5, 5000},
                   Case{"100", 25, 3, 30000}, Case{"5000", 3, 3, 3000}}) {
        test::ServerHarness harness(
            [&](Console& console) { set_cvar(console, *find_cvar(console, "sv_tickrate"), c.tickrate); });
        for (int i = 0; i < c.rounds; ++i) harness.round();
        EXPECT_EQ(harness.ticks_run, c.ticks) << c.tickrate;
        EXPECT_EQ(game_time_us(harness.game.clock), c.clock_us) << c.tickrate;
    }
}

}  // namespace
}  // namespace varlo
