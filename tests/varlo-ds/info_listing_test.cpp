/*
 * Checks the text that info_listing makes out of a console and its game files: cvar lines first,
 * then modes, then maps. The first tests build a bare console by hand; the fixture tests list what
 * a real start-up has registered and found on disk. Values and help go through the same quoting
 * rule, so that a program can split each line back into words. Files that the start-up reads have
 * to be written before start().
 */
#include "varlo-ds/info_listing.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/tokenizer.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/varlo-ds/server_fixture.hpp"

namespace varlo {
namespace {

using Lines = std::vector<std::string>;

TEST(QuoteForPrint, QuotesAndTurnsInnerQuotesIntoApostrophes) {
    EXPECT_EQ(quote_for_print("plain"), "\"plain\"");
    EXPECT_EQ(quote_for_print(""), "\"\"");
    // An inner double quote would end the quoted word early, so an apostrophe takes its place; the
    // text can't be turned back exactly.
    EXPECT_EQ(quote_for_print("say \"hi\""), "\"say 'hi'\"");
    EXPECT_EQ(quote_for_print("\""), "\"'\"");
    EXPECT_EQ(quote_for_print("a;b // c"), "\"a;b // c\"");
}

TEST(InfoListing, ListsOnlyRegisteredCvarsByNameThenModesThenMaps) {
    Console console("cfg");
    register_cvar(console, "zeta", "1", "last \"one\"");
    create_cvar(console, "made_by_set", "1", "", false);
    register_cvar(console, "alpha2", "a\"b", "");
    register_cvar(console, "alpha", "", "first");
    // The line for a secret cvar keeps its name and help but shows (hidden) in place of the value.
    mark_cvar_secret(console, register_cvar(console, "key", "s3cret", "a secret"));
    // The GameFiles are empty, yet "map square" is listed: that map needs no file.
    EXPECT_EQ(info_listing(console, GameFiles{}),
              (Lines{
                  "cvar \"alpha\" \"\" \"first\"",
                  "cvar \"alpha2\" \"a'b\" \"\"",
                  "cvar \"key\" \"(hidden)\" \"a secret\"",
                  "cvar \"zeta\" \"1\" \"last 'one'\"",
                  "mode \"lgduel\" \"g_maxhealth\" \"100\" \"g_damage_lg\" \"3\" \"weapon_reload_lg\" \"50\" "
                  "\"g_range_lg\" \"768\" \"g_vampiric\" \"1\" \"g_forcerespawn\" \"3\" \"g_fightlock\" \"1\"",
                  "mode \"practice\" \"g_maxhealth\" \"100\" \"g_damage_lg\" \"3\" \"weapon_reload_lg\" \"50\" "
                  "\"g_range_lg\" \"768\" \"g_vampiric\" \"0\" \"g_forcerespawn\" \"3\" \"g_fightlock\" \"0\"",
                  "map square",
              }));
}

class ServerInfoListing : public test::StartedServerTest {};

// The listing of the real start-up's console: the server's 83 cvars, each
// line four words for the launcher's tokenizer.
TEST_F(ServerInfoListing, HoldsTheEightyThreeServerCvarsInByteOrder) {
    testing::write_file(cfg_file("server.cfg"), "set made_here 1\n");
    DedicatedServer& started = start();
    Lines lines = info_listing(started.console, started.game_files);
    Lines cvar_lines;
    for (const std::string& line : lines) {
        if (line.starts_with("cvar ")) cvar_lines.push_back(line);
    }
    EXPECT_EQ(cvar_lines.size(), 83u);
    // Sorting whole lines agrees with sorting by name, because the closing quote comes before
    // letters, digits and underscores in byte order: "alpha" stands before "alpha2".
    EXPECT_TRUE(std::ranges::is_sorted(cvar_lines));
    for (const std::string& line : cvar_lines) {
        std::vector<CommandWords> words = tokenize_commands(line);
        // A ; or // outside quotes could split or cut the line. The help of sv_tickrate holds a ;
        // and the value of sv_master a //, so one command of four words shows that the quoting
        // held.
        ASSERT_EQ(words.size(), 1u) << line;
        EXPECT_EQ(words[0].size(), 4u) << line;
    }
    auto has = [&](std::string_view line) { return std::ranges::find(lines, line) != lines.end(); };
    EXPECT_TRUE(has("cvar \"sv_tickrate\" \"250\" "
                    "\"server ticks per second (1-1000); 250 = one tick per 4 ms movement step\""));
    EXPECT_TRUE(has("cvar \"sv_rankedkey\" \"\" "
                    "\"the backend's secret ranked key (VARLO_RANKED_KEY), only on official servers\""));
    EXPECT_TRUE(has("cvar \"pmove_knifejumpvelocity\" \"301.99338\" "
                    "\"knife: upward speed of a jump (cs:go \u2248 302, 57 units high)\""));
    EXPECT_TRUE(has("cvar \"g_fightlock\" \"0\" \"1 = the first hit locks two players into a private fight\""));
    EXPECT_TRUE(has("cvar \"sv_master\" \"https://backend.varlo.gg\" "
                    "\"address of the master server (the varlo backend) that lists servers\""));
    EXPECT_FALSE(has("cvar \"made_here\" \"1\" \"\""));
    EXPECT_EQ(lines.back(), "map square");
}

TEST_F(ServerInfoListing, ListsTheMapsOfTheDataFolderAndTheClassicGame) {
    // This file gets a quoted line of its own, next to the unquoted "map square" that is listed
    // without any file.
    testing::write_file(home / ".varlo" / "maps" / "square.bsp", "x");
    testing::write_file(home / ".varlo" / "maps" / "q\"1.bsp", "x");
    testing::write_pk3(home / "classic" / "baseq3" / "pak0.pk3", {{"maps/dm6.bsp", "x"}, {"maps/Aa.bsp", "x"}});
    // qlpath.txt holds the path of the classic game's folder, which is how the maps in pak0.pk3
    // are found.
    testing::write_file(home / ".varlo" / "qlpath.txt", (home / "classic").string());
    DedicatedServer& started = start();
    Lines lines = info_listing(started.console, started.game_files);
    // Needs at least five lines in the listing. Maps from both places come out as one sorted list,
    // with Aa in lower case.
    Lines tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (Lines{"map square", "map \"aa\"", "map \"dm6\"", "map \"q'1\"", "map \"square\""}));
}

}  // namespace
}  // namespace varlo
