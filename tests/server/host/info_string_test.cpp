/*
 * Builds the server's info string and checks it whole, key by key, and at its limit of 560 bytes.
 * The text is a row of keys and values joined by backslashes, made from console variables, the
 * game and the host's slots, so a test changes one of these and builds it again.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "game/game_texts.hpp"
#include "net/server_query.hpp"
#include "server/host/info_string.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo {
namespace {

struct InfoString : ::testing::Test {
    test::ServerHarness server;

    void set(std::string_view name, std::string_view value) {
        set_cvar(server.console, *find_cvar(server.console, name), value);
    }
    std::string info() { return build_info_string(server.host, server.game, server.console); }
    std::string value_of(std::string_view key) { return parse_info_string(info())[std::string(key)]; }
};

TEST_F(InfoString, TwelvePairsInOrder) {
    // Three slots with one filled: empty ones aren't counted, so players is 1. Spectators are
    // counted by their mode.
    server.game.players.resize(3);
    server.game.players[2].emplace();
    server.host.clients[5].spectator.mode = SpectatorMode::following;
    EXPECT_EQ(info(),
              "name\\varlo server\\map\\square\\mode\\lgduel\\players\\1\\max\\8\\spectators\\1\\maxspectators\\8"
              "\\tick\\250\\netmode\\q3\\password\\0\\ranked\\0\\version\\0.0.4-p17");
}

TEST_F(InfoString, StoredForGetinfoAnswers) {
    update_info_string(server.host, server.game, server.console);
    EXPECT_EQ(server.host.net.info, info());
}

// A backslash would end the value early, so it is removed, as are the tab, U+0085 and DEL, while
// accented letters and the euro sign stay. The literal is split before d, which would otherwise be
// read as another hex digit.
TEST_F(InfoString, HostNameIsStrippedAndCutToSixtyFourCharacters) {
    set("sv_hostname", "a\\b\tc\xc2\x85" "d\x7f" "\xc3\xa9\xe2\x82\xac!");
    EXPECT_EQ(value_of("name"), "abcd\xc3\xa9\xe2\x82\xac!");
    set("sv_hostname", std::string(64, 'x') + "yyyyyy");
    EXPECT_EQ(value_of("name"), std::string(64, 'x'));
}

struct TickCase {
    const char* given;
    const char* shown;
};

// InfoString already derives from ::testing::Test, so just the parameter interface is added.
class InfoTick : public InfoString, public ::testing::WithParamInterface<TickCase> {};

TEST_P(InfoTick, ClampedAndRounded) {
    set("sv_tickrate", GetParam().given);
    EXPECT_EQ(value_of("tick"), GetParam().shown);
}

// 128.5 rounds up to 129. Infinity and nan fall back to 250, while words end at the lower bound,
// 1.
INSTANTIATE_TEST_SUITE_P(Cases, InfoTick,
                         ::testing::Values(TickCase{"0", "1"}, TickCase{"5000", "1000"}, TickCase{"128.5", "129"},
                                           TickCase{"inf", "250"}, TickCase{"nan", "250"},
                                           TickCase{"words", "1"}));

TEST_F(InfoString, NetmodeAndRanked) {
    set("sv_netmode", "source");
    EXPECT_EQ(value_of("netmode"), "source");
    set("sv_netmode", "something");
    EXPECT_EQ(value_of("netmode"), "q3");
    set("sv_ranked", "1");
    EXPECT_EQ(value_of("ranked"), "1");
    // sv_ranked is still 1 here, so it is the practice mode that turns ranked off.
    server.game.preset = practice_mode;
    EXPECT_EQ(value_of("ranked"), "0");
    EXPECT_EQ(value_of("mode"), "practice");
}

TEST_F(InfoString, CutBeforeACharacterThatStraddlesByte560) {
    std::string prefix = "name\\varlo server\\map\\";
    ASSERT_EQ(prefix.size(), 22u);
    // Bytes 559 to 561 (counting from 1) are one three-byte character.
    server.game.world.name = std::string(558 - prefix.size(), 'm') + "\xe2\x82\xac" + "and more";
    // 536 letters after the prefix make 558 bytes. The limit would keep two of the next
    // character's three bytes, so all of it is dropped.
    EXPECT_EQ(info(), prefix + std::string(558 - prefix.size(), 'm'));
}

TEST_F(InfoString, TextOfExactly560BytesIsKept) {
    std::string whole = info();
    // The new name takes the place of 6 bytes, which brings the text to 560 exactly, the longest
    // that isn't cut.
    server.game.world.name = std::string(560 - whole.size() + 6, 'm');  // "square" is 6 bytes
    EXPECT_EQ(info().size(), 560u);
    EXPECT_TRUE(info().ends_with("version\\0.0.4-p17"));
}

}  // namespace
}  // namespace varlo
