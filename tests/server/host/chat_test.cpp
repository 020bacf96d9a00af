/*
 * Tests chat from the raw text to what clients receive. The first tests clean and cut strings on
 * their own. The ChatRate tests then feed texts to check_chat_rate at chosen times, with one
 * ChatLimits carrying the recent messages, last text and mute from call to call, so the order of
 * calls within a test matters. The SayRelay tests send lines through handle_say on connected
 * clients and read back the reliable messages each of them got.
 */
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "server/host/chat.hpp"
#include "server/host/host.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

struct CleanCase {
    std::string name;
    std::string text;
    std::size_t max_chars;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case prints its name instead of
// its raw bytes.
void PrintTo(const CleanCase& c, std::ostream* out) { *out << c.name; }

class CleanChatText : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanChatText, Cleans) {
    EXPECT_EQ(clean_chat_text(GetParam().text, GetParam().max_chars), GetParam().expected);
}

const std::string letters_200(200, 'a');

// The bytes c2 85 are one control character, U+0085, and so become one space. The literal is split
// before "e" because a hex escape would otherwise take that letter as another digit; "a\xff" "b"
// is split for the same reason. In SpacesInsideBeforeTheCutGo the cut at 5 leaves "abc" and two
// spaces, which are trimmed afterwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanChatText,
    ::testing::Values(
        CleanCase{"ControlsBecomeSpaces", "a\tb\nc\x1b[2Jd\xc2\x85" "e", 150, "a b c [2Jd e"},
        CleanCase{"OnlySpacesAndControlsIsEmpty", " \t\r\n \x01 ", 150, ""},
        CleanCase{"TrimmedBothEnds", "  hi there \t", 150, "hi there"},
        CleanCase{"CutToMaxChars", letters_200, 150, std::string(150, 'a')},
        CleanCase{"SpacesAfterTheCutGo", std::string(150, 'a') + "     b", 150, std::string(150, 'a')},
        CleanCase{"SpacesInsideBeforeTheCutGo", "abc    def", 5, "abc"},
        CleanCase{"NonAsciiCountsAsOneCharacter", "\xc3\xa9\xc3\xa9\xc3\xa9\xe2\x82\xac", 3,
                  "\xc3\xa9\xc3\xa9\xc3\xa9"},
        CleanCase{"MalformedBytesBecomeReplacement", "a\xff" "b", 150, "a\xef\xbf\xbd" "b"}),
    [](const auto& item) { return item.param.name; });

// Two characters here are three bytes, since the accented letter takes two.
TEST(TakeChars, CountsCharactersNotBytes) {
    EXPECT_EQ(take_chars("h\xc3\xa9llo", 2), "h\xc3\xa9");
    EXPECT_EQ(take_chars("abc", 10), "abc");
    EXPECT_EQ(take_chars("abc", 0), "");
}

// The console must stay declared before cvars, because members are initialised in declaration
// order and the registration needs it. GoogleTest builds a new fixture for each test, so no mute
// or cvar change carries over.
struct ChatRate : ::testing::Test {
    Console console{"/nonexistent-varlo-cfg"};
    HostCvars cvars = register_host_cvars(console).cvars;
    ChatLimits limits;
    Instant t0 = Instant{} + 1000s;

    ChatCheck check(std::string_view text, Clock::duration at) {
        return check_chat_rate(limits, text, console, cvars, t0 + at);
    }
    // The lookup result is dereferenced unchecked, so the name must be a registered cvar.
    void set(std::string_view name, std::string_view value) { set_cvar(console, *find_cvar(console, name), value); }
};

ChatCheck accepted(std::string text) { return ChatAccepted{std::move(text)}; }
ChatCheck refused(std::string reason) { return ChatRefused{std::move(reason)}; }

// With the cvars left as registered, four messages pass and the fifth starts the mute at 4 s,
// which ends at 14 s. The refused text does not become last_text, and the window is emptied so
// that the sender starts afresh.
TEST_F(ChatRate, FifthMessageWithinFiveSecondsMutesForTheMuteTime) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(check("m" + std::to_string(i), i * 1s), accepted("m" + std::to_string(i)));
    EXPECT_EQ(check("m4", 4s), refused("too many messages: muted for 10 s"));
    EXPECT_TRUE(limits.recent.empty());
    EXPECT_EQ(limits.last_text, "m3");
    // 3.2 s later 6.8 s are left, reported rounded up.
    EXPECT_EQ(check("later", 7200ms), refused("you can chat again in 7 s"));
    EXPECT_EQ(check("free", 14s), accepted("free"));
    EXPECT_FALSE(limits.muted_until.has_value());
}

// A message exactly 5 s old no longer counts, so only the new one is left in the window.
TEST_F(ChatRate, OldMessagesLeaveTheWindow) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(check("m" + std::to_string(i), 0s), accepted("m" + std::to_string(i)));
    EXPECT_EQ(check("after", 5s), accepted("after"));
    EXPECT_EQ(limits.recent.size(), 1u);
}

// Texts are compared after cleaning, so added spaces do not hide a repeat, but a change of case
// makes a new text. At 19 s the last "hellO" is exactly 10 s old and may be sent again.
TEST_F(ChatRate, RepeatRefusedWithinTenSeconds) {
    EXPECT_EQ(check("hello", 0s), accepted("hello"));
    EXPECT_EQ(check("  hello ", 9s), refused("you just sent that"));
    EXPECT_EQ(check("hellO", 9s), accepted("hellO"));
    EXPECT_EQ(check("hellO", 19s), accepted("hellO"));
}

// Emptiness is decided before the mute is looked at, so the sender gets no refusal and the mute
// keeps its end.
TEST_F(ChatRate, EmptyTextChangesNothingEvenWhenMuted) {
    EXPECT_EQ(check(" \t ", 0s), ChatCheck{ChatEmpty{}});
    EXPECT_TRUE(limits.recent.empty());
    limits.muted_until = t0 + 10s;
    EXPECT_EQ(check("\x01\x02", 1s), ChatCheck{ChatEmpty{}});
    EXPECT_EQ(limits.muted_until, t0 + 10s);
}

// The reply shows 2.5 as 2, yet the mute lasts the full 2.5 s: at 2499 ms the last millisecond is
// reported as 1 s, and at 2500 ms chat is open.
TEST_F(ChatRate, MuteTimeTieRoundsToEvenAndLastsItsFraction) {
    set("sv_chat_rate", "1");
    set("sv_chat_mutetime", "2.5");
    EXPECT_EQ(check("a", 0s), accepted("a"));
    EXPECT_EQ(check("b", 0s), refused("too many messages: muted for 2 s"));
    EXPECT_EQ(check("c", 2499ms), refused("you can chat again in 1 s"));
    EXPECT_EQ(check("c", 2500ms), accepted("c"));
}

// A rate of 4.9 counts as 4, a negative mute time as 0 and a maximum length of 0 as 1, so "azz" is
// cut to "a". The letters differ because equal cut texts would be refused as repeats. The zero
// mute is over at once, so "f" passes at the same instant.
TEST_F(ChatRate, CvarsBelowTheirBoundsAndFractions) {
    set("sv_chat_rate", "4.9");
    set("sv_chat_mutetime", "-3");
    set("sv_chat_maxlength", "0");
    for (char letter : {'a', 'b', 'c', 'd'}) {
        EXPECT_EQ(check(std::string(1, letter) + "zz", 0s), accepted(std::string(1, letter)));
    }
    EXPECT_EQ(check("e", 0s), refused("too many messages: muted for 0 s"));
    EXPECT_EQ(check("f", 0s), accepted("f"));
}

TEST_F(ChatRate, HugeMuteTimeIsCappedNotOverflowed) {
    set("sv_chat_rate", "1");
    set("sv_chat_mutetime", "1e30");
    EXPECT_EQ(check("a", 0s), accepted("a"));
    EXPECT_EQ(check("b", 0s), refused("too many messages: muted for 1000000000 s"));
    // An end later than t0 shows that adding the capped time did not wrap the clock round.
    ASSERT_TRUE(limits.muted_until.has_value());
    EXPECT_GT(*limits.muted_until, t0);
}

// Say relayed between real clients: players reach everyone, spectators only
// spectators; a refusal reaches the sender alone.
struct SayRelay : ::testing::Test {
    test::ServerHarness server;
    std::vector<std::string> log;

    void seat(std::size_t slot, std::string name, bool spectating) {
        server.host.clients[slot].name = std::move(name);
        server.host.clients[slot].spectator.mode = spectating ? SpectatorMode::free_flight : SpectatorMode::none;
    }
    // Runs a fixed number of rounds instead of waiting for a message, since the tests also check
    // that some clients receive nothing.
    void settle() {
        for (int i = 0; i < 60; ++i) {
            server.round();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
};

TEST_F(SayRelay, PlayerLineReachesEveryoneSpectatorLineOnlySpectators) {
    std::size_t player = server.connect("pla");
    std::size_t spec_a = server.connect("sa");
    std::size_t spec_b = server.connect("sb");
    // The tab in the name has to come out as a space, because a tab separates the name from the
    // text in the relayed line.
    seat(player, "pl\tayer", false);
    seat(spec_a, "sa", true);
    seat(spec_b, "sb", true);
    handle_say(server.host, server.console, server.now, player, "hi all", log);
    handle_say(server.host, server.console, server.now, spec_a, "  psst \n", log);
    settle();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(server.reliable_texts(player), std::vector<std::string>{"chat pl ayer\thi all"});
    std::vector<std::string> spectators_see{"chat pl ayer\thi all", "specchat sa\tpsst"};
    EXPECT_EQ(server.reliable_texts(spec_a), spectators_see);
    EXPECT_EQ(server.reliable_texts(spec_b), spectators_see);
}

// The second "hey" is a repeat at the same instant, so it is answered with a print to its sender.
// The client without a name is left out both ways: its own line goes nowhere, and it does not
// receive the first "hey" either.
TEST_F(SayRelay, RefusalGoesToTheSenderOnlyAndNamelessSendersAreIgnored) {
    std::size_t one = server.connect("one");
    std::size_t two = server.connect("two");
    seat(one, "one", false);
    handle_say(server.host, server.console, server.now, one, "hey", log);
    handle_say(server.host, server.console, server.now, one, "hey", log);
    handle_say(server.host, server.console, server.now, two, "no name yet", log);
    settle();
    EXPECT_EQ(server.reliable_texts(one), (std::vector<std::string>{"chat one\they", "print you just sent that"}));
    EXPECT_TRUE(server.reliable_texts(two).empty());
}

}  // namespace
}  // namespace varlo
