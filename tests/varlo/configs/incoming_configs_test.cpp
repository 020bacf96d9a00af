// Collecting the chat pieces of configs other players send: order rules,
// restarts, senders kept apart, bad heads dropped, and the bound on how many
// senders are collected at once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varlo/configs/incoming_configs.hpp"
#include "varlo/configs/share_code.hpp"

namespace varlo {
namespace {

// Hands one piece on to the collector: head is "number/count" and run is that piece of the code.
// The whole code comes back with the piece that fills the last gap, otherwise nothing.
std::optional<std::string> collect(IncomingConfigs& incoming, std::string_view sender, std::string_view head,
                                   std::string_view run) {
    return collect_sent_config_part(incoming, sender, head, run);
}

TEST(IncomingConfigs, FirstPieceStartsAfresh) {
    IncomingConfigs incoming;
    EXPECT_EQ(collect(incoming, "ann", "2/3", "b"), std::nullopt);
    EXPECT_EQ(collect(incoming, "ann", "1/3", "a"), std::nullopt);  // clears the 2/3 before it
    EXPECT_EQ(collect(incoming, "ann", "3/3", "c"), std::nullopt);
    EXPECT_EQ(collect(incoming, "ann", "2/3", "b"), "abc");
    // A finished sender is forgotten, so the next config from the same name starts clean.
    EXPECT_TRUE(incoming.senders.empty());

    EXPECT_EQ(collect(incoming, "ann", "1/3", "x"), std::nullopt);
    // After the first piece the others may come in any order; they are joined by number, not by
    // arrival.
    EXPECT_EQ(collect(incoming, "ann", "3/3", "z"), std::nullopt);
    EXPECT_EQ(collect(incoming, "ann", "2/3", "y"), "xyz");
    EXPECT_EQ(collect(incoming, "ann", "1/1", "whole"), "whole");
}

TEST(IncomingConfigs, CountsAndSenders) {
    IncomingConfigs incoming;
    EXPECT_EQ(collect(incoming, "ann", "1/2", "a"), std::nullopt);
    EXPECT_EQ(collect(incoming, "ann", "2/3", "b"), std::nullopt);  // a new count restarts
    EXPECT_EQ(collect(incoming, "ann", "3/3", "c"), std::nullopt);
    // Pieces 2 and 3 were already held, so without the restart this call would have returned
    // "abc". Both must be sent again below.
    EXPECT_EQ(collect(incoming, "ann", "1/3", "a"), std::nullopt);  // and so does piece 1
    EXPECT_EQ(collect(incoming, "Ann", "2/3", "B"), std::nullopt);  // names are compared exactly
    EXPECT_EQ(collect(incoming, "bob the great", "1/2", "p"), std::nullopt);
    EXPECT_EQ(collect(incoming, "ann", "2/3", "b"), std::nullopt);
    EXPECT_EQ(collect(incoming, "bob the great", "2/2", "q"), "pq");
    EXPECT_EQ(collect(incoming, "ann", "3/3", "c"), "abc");
    // Both finished senders are gone, and only the capitalised name with its single piece is left.
    ASSERT_EQ(incoming.senders.size(), 1u);
    EXPECT_EQ(incoming.senders[0].name, "Ann");
}

TEST(IncomingConfigs, BadHeadsAreIgnored) {
    IncomingConfigs incoming;
    // The number must lie between 1 and the count, and the count may be at most 16. 4294967297 is
    // 2^32 + 1, which would pass as piece 1 if it wrapped to 32 bits.
    for (std::string_view head : {"0/3", "4/3", "1/17", "1/0", "1-3", "", "/", "1/", "/1", "a/1", "1/1 ", " 1/1",
                                  "-1/1", "1/+", "++1/1", "1/1/1", "4294967297/1", "1/4294967313", "1.0/1"}) {
        EXPECT_EQ(collect(incoming, "ann", head, "x"), std::nullopt) << head;
    }
    EXPECT_TRUE(incoming.senders.empty());
    // One plus sign before a number is accepted, though two are not. Leading zeros are fine as
    // well, and 016 below is read as decimal 16.
    EXPECT_EQ(collect(incoming, "ann", "+1/+1", "x"), "x");
    EXPECT_EQ(collect(incoming, "ann", "01/016", "x"), std::nullopt);
    EXPECT_EQ(incoming.senders.at(0).slots.size(), 16u);
}

TEST(IncomingConfigs, NinthSenderDropsTheOldest) {
    IncomingConfigs incoming;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(collect(incoming, "player" + std::to_string(i), "1/2", "a"), std::nullopt);
    }
    ASSERT_EQ(incoming.senders.size(), incoming_sender_limit);
    EXPECT_EQ(incoming.senders.front().name, "player1");
    // This piece starts a new entry for player0, which pushes out player1 as the oldest. player8
    // is untouched and can still finish.
    EXPECT_EQ(collect(incoming, "player0", "2/2", "b"), std::nullopt);  // its first piece is gone
    EXPECT_EQ(collect(incoming, "player8", "2/2", "b"), "ab");
}

// The pieces a sender makes, relayed in order, give back the code.
TEST(IncomingConfigs, SentPiecesGiveBackTheCode) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "alias a" + std::to_string(i * 7919) + " \"say " + std::to_string(i) + "\"\n";
    const Result<std::vector<std::string>> pieces = share_code_parts(text);
    ASSERT_TRUE(pieces);
    // The test needs a text that takes several pieces; with a single one the order of joining
    // would go unchecked.
    ASSERT_GT(pieces->size(), 1u);
    IncomingConfigs incoming;
    std::optional<std::string> code;
    for (const std::string& piece : *pieces) {
        // Runs before each piece is handed over, so a code that came back before the last piece
        // fails here.
        EXPECT_FALSE(code);
        // A piece is its head, one blank, then the run, so the first blank is where to split.
        const std::size_t blank = piece.find(' ');
        code = collect(incoming, "ann", piece.substr(0, blank), piece.substr(blank + 1));
    }
    ASSERT_TRUE(code);
    EXPECT_EQ(decode_share_code(*code), text);
}

}  // namespace
}  // namespace varlo
