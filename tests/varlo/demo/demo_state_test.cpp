// The state texts a demo starts with, as the server's texts arrive.

#include "varlo/demo/demo_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varlo {
namespace {

std::vector<std::string> kept_after(const std::vector<std::string>& texts) {
    DemoState state;
    for (const std::string& text : texts) keep_state_text(state, text);
    return state.state_texts;
}

TEST(StateTexts, ALaterTextReplacesTheOneOfItsWordInPlace) {
    EXPECT_EQ(kept_after({"map a", "pmove x", "map b", "print hi", "mapvote b", "chat x", "follow 2", "pmove y"}),
              (std::vector<std::string>{"map b", "pmove y", "follow 2"}));
    EXPECT_EQ(kept_after({"spectators\tann", "spectator 1", "serverdemo", "rankedhere 0", "netmode q3", "spectators",
                          "scores\n1"}),
              (std::vector<std::string>{"spectators", "spectator 1", "serverdemo", "rankedhere 0", "netmode q3",
                                        "scores\n1"}));
    EXPECT_TRUE(kept_after({"", " map x", "maps", "client 3"}).empty());
}

TEST(StateTexts, ScoreboardContinuationsStayWithTheirScores) {
    EXPECT_EQ(kept_after({"scores\n1", "follow -", "scores+\n2", "scores+\n3"}),
              (std::vector<std::string>{"scores\n1", "scores+\n2", "scores+\n3", "follow -"}));
    // A new scoreboard drops the old one's continuations.
    EXPECT_EQ(kept_after({"scores\n1", "scores+\n2", "follow -", "scores\n4", "map m"}),
              (std::vector<std::string>{"scores\n4", "follow -", "map m"}));
    EXPECT_EQ(kept_after({"map m", "scores+\n2"}), (std::vector<std::string>{"map m", "scores+\n2"}));
}

// A server that only ever continues its scoreboard: the start texts keep the
// newest 256 continuations (one row per slot at the least), not all of them.
TEST(StateTexts, ContinuationsAreBoundedByTheSlots) {
    std::vector<std::string> sent{"scores\n0", "follow -"};
    for (int i = 1; i <= 10'000; ++i) sent.push_back("scores+\n" + std::to_string(i));
    const std::vector<std::string> kept = kept_after(sent);
    ASSERT_EQ(kept.size(), 258u);
    EXPECT_EQ(kept.front(), "scores\n0");
    EXPECT_EQ(kept[1], "scores+\n9745");
    EXPECT_EQ(kept[256], "scores+\n10000");
    EXPECT_EQ(kept.back(), "follow -");
}

TEST(StateTexts, StartTextsEndWithTheClientNumberWhenKnown) {
    DemoState state;
    keep_state_text(state, "map square");
    EXPECT_EQ(demo_start_texts(state), std::vector<std::string>{"map square"});
    state.client_number = 12;
    EXPECT_EQ(demo_start_texts(state), (std::vector<std::string>{"map square", "client 12"}));
}

}  // namespace
}  // namespace varlo
