// Vote kicks: the electorate and majority, the cooldown, the block list and
// the broadcast budget that keeps one client from flooding the others.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/host/broadcast_budget.hpp"
#include "server/host/votes.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo {
namespace {

using std::chrono::seconds;

// A slot takes part in votes once it has a name, so name_slots forms an electorate without
// connecting anyone. removed and log collect what check_vote did.
struct Votes : ::testing::Test {
    test::ServerHarness server;
    std::vector<std::uint64_t> removed;
    std::vector<std::string> log;

    void name_slots(std::uint64_t count) {
        for (std::uint64_t slot = 0; slot < count; ++slot) server.host.clients[slot].name = "p" + std::to_string(slot);
    }
    // Runs one check of the vote and returns its outcome text, or nothing while it is still open.
    // The callback stands in for the real removal: it clears the name, which makes the slot count
    // as gone, and notes the slot.
    std::optional<std::string> check() {
        return check_vote(server.host, server.game, server.now,
                          [&](Host& host, GameState&, std::uint64_t slot, std::string_view reason, Instant) {
                              EXPECT_EQ(reason, vote_kick_reason);
                              host.clients[slot].name.reset();
                              removed.push_back(slot);
                          },
                          log);
    }
};

// Clients 0 .. voters, the last one the target; every voter but the caller
// answers in turn and the vote is checked after each answer.
struct MajorityCase {
    std::uint64_t voters;
    // More than half of voters: 7 needs 4, and 2 needs both.
    std::uint64_t needed;
    std::uint64_t yes_answers;  // from voters 1 .. ; the rest answer no
    bool passes;
};

struct VoteMajority : Votes, ::testing::WithParamInterface<MajorityCase> {};

TEST_P(VoteMajority, PassesOnlyWithMoreThanHalfTheElectorate) {
    const MajorityCase& c = GetParam();
    name_slots(c.voters + 1);
    std::uint64_t target = c.voters;
    handle_callvote_kick(server.host, 0, std::to_string(target), server.now, log);
    ASSERT_TRUE(server.host.vote.running);
    EXPECT_EQ(count_votes(server.host, *server.host.vote.running).needed, c.needed);
    std::optional<std::string> outcome = check();
    // The caller, slot 0, voted yes by starting the vote, so the loop begins at 1 and stops once
    // there is an outcome. With 7 voters and 2 yes answers the yes count is 3, and the fourth no,
    // from voter 6, puts 4 out of reach.
    for (std::uint64_t voter = 1; voter < c.voters && !outcome; ++voter) {
        handle_vote_answer(server.host, voter, voter <= c.yes_answers, server.now, log);
        outcome = check();
    }
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(server.host.vote.running);
    if (c.passes) {
        EXPECT_EQ(*outcome, "vote passed: p" + std::to_string(target) + " kicked for 30 minutes");
        EXPECT_EQ(removed, std::vector<std::uint64_t>{target});
        EXPECT_FALSE(server.host.last_periodic);
    } else {
        EXPECT_EQ(*outcome, "vote to kick p" + std::to_string(target) + " failed");
        EXPECT_TRUE(removed.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Electorates, VoteMajority,
                         ::testing::Values(MajorityCase{1, 1, 0, true},  // two clients: the caller alone
                                           MajorityCase{2, 2, 1, true}, MajorityCase{2, 2, 0, false},
                                           MajorityCase{7, 4, 3, true}, MajorityCase{7, 4, 2, false}),
                         [](const auto& item) {
                             // The target and the caller's own yes are added in, so {7, 4, 3} is
                             // named Voters8Yes4.
                             return "Voters" + std::to_string(item.param.voters + 1) + "Yes" +
                                    std::to_string(item.param.yes_answers + 1);
                         });

TEST_F(Votes, ThreeClientsStatusAndTimeLimit) {
    name_slots(3);
    handle_callvote_kick(server.host, 0, "2", server.now, log);
    EXPECT_EQ(log, std::vector<std::string>{"p0 started a vote to kick p2 (client 2)"});
    VoteCounts counts = count_votes(server.host, *server.host.vote.running);
    EXPECT_EQ(counts.yes, 1u);
    // The target has no vote, so two voters remain and both are needed. Only the caller's yes is
    // in, which keeps the vote open until the limit ends it at exactly 30 s.
    EXPECT_EQ(counts.needed, 2u);
    EXPECT_FALSE(check());
    server.now += seconds(29);
    EXPECT_FALSE(check());
    server.now += seconds(1);
    EXPECT_EQ(check(), "vote to kick p2 failed");
}

TEST_F(Votes, TargetLeavingEndsTheVote) {
    name_slots(4);
    handle_callvote_kick(server.host, 0, "3", server.now, log);
    server.host.clients[3].name.reset();
    // The client's name was cleared a line earlier, so the text must come from a copy kept in the
    // vote.
    EXPECT_EQ(check(), "vote over: p3 left");
    EXPECT_TRUE(removed.empty());
}

TEST_F(Votes, FourClientsTwoNoEndsAtOnce) {
    name_slots(4);
    handle_callvote_kick(server.host, 0, "3", server.now, log);
    handle_vote_answer(server.host, 1, false, server.now, log);
    // Three voters need two yes votes. After one no that can still be reached; after the second
    // only the caller's yes is left.
    EXPECT_FALSE(check());
    handle_vote_answer(server.host, 2, false, server.now, log);
    EXPECT_EQ(check(), "vote to kick p3 failed");
}

TEST_F(Votes, RefusalsAndCooldown) {
    VoteState vote;
    Instant t0 = server.now;
    // A refused attempt must not start the cooldown, or the next call would be turned away.
    EXPECT_EQ(start_vote_kick(vote, 1, 1, "a", t0), "you can't vote to kick yourself");
    EXPECT_EQ(start_vote_kick(vote, 1, 2, "b", t0), std::nullopt);
    // The check for voting against oneself comes before the one for a running vote.
    EXPECT_EQ(start_vote_kick(vote, 1, 1, "a", t0), "you can't vote to kick yourself");
    EXPECT_EQ(start_vote_kick(vote, 3, 2, "b", t0), "a vote is already running");
    vote.running.reset();
    // The cooldown is 120 s from the start of the last vote and outlives it. The text gives the
    // seconds left plus one: 20 left reads 21. A clock 5 s before the start counts as no time
    // passed, giving 121 and not 126, and at exactly 120 s a new vote is allowed.
    EXPECT_EQ(start_vote_kick(vote, 1, 2, "b", t0 + seconds(100)), "you can start another vote kick in 21 s");
    EXPECT_EQ(start_vote_kick(vote, 1, 2, "b", t0 - seconds(5)), "you can start another vote kick in 121 s");
    EXPECT_EQ(start_vote_kick(vote, 1, 2, "b", t0 + seconds(120)), std::nullopt);
}

TEST_F(Votes, ClientNumbersAndAnswersWithoutVote) {
    name_slots(8);
    // Slot 7 exists, so these are refused for their form: a minus sign, a trailing letter, a value
    // too big for 64 bits. Surrounding spaces and a leading zero are accepted below.
    handle_callvote_kick(server.host, 0, "-7", server.now, log);
    handle_callvote_kick(server.host, 0, "7x", server.now, log);
    handle_callvote_kick(server.host, 0, "99999999999999999999", server.now, log);
    EXPECT_FALSE(server.host.vote.running);
    handle_callvote_kick(server.host, 0, " 07 ", server.now, log);
    ASSERT_TRUE(server.host.vote.running);
    EXPECT_EQ(server.host.vote.running->target, 7u);
    // The target's own answer is ignored, so the caller's yes stays alone.
    handle_vote_answer(server.host, 7, true, server.now, log);
    EXPECT_EQ(server.host.vote.running->yes.size(), 1u);
    // A voter may change its answer; the new one replaces the old, so no client is counted on both
    // sides.
    handle_vote_answer(server.host, 1, false, server.now, log);
    handle_vote_answer(server.host, 1, true, server.now, log);
    EXPECT_TRUE(server.host.vote.running->yes.contains(1));
    EXPECT_FALSE(server.host.vote.running->no.contains(1));
}

TEST_F(Votes, PassedVoteBlocksSteamIdAndAddressAndDropsExpiredBlocks) {
    std::size_t caller = server.connect("caller");
    std::size_t target = server.connect("target");
    server.host.clients[caller].name = "caller";
    server.host.clients[target].name = "target";
    server.host.clients[target].sign_in = 42;
    // until equals the present time, which already counts as expired, so the entry must be gone
    // once the passed vote adds its own two blocks.
    server.host.vote.kick_blocks.push_back({.key = std::uint64_t{7}, .until = server.now});
    handle_callvote_kick(server.host, caller, std::to_string(target), server.now, log);
    EXPECT_EQ(check(), "vote passed: target kicked for 30 minutes");
    ASSERT_EQ(server.host.vote.kick_blocks.size(), 2u);
    EXPECT_EQ(server.host.vote.kick_blocks[0].key, BlockKey{std::uint64_t{42}});
    EXPECT_EQ(server.host.vote.kick_blocks[1].key, (BlockKey{BlockedIpv4{{127, 0, 0, 1}}}));
    EXPECT_EQ(server.host.vote.kick_blocks[1].until, server.now + seconds(1800));
    // The texts travel over the test's connections, so the test waits for the fourth one before
    // comparing them.
    ASSERT_TRUE(server.run_until([&] { return server.reliable_texts(0).size() >= 4; }));
    EXPECT_EQ(server.reliable_texts(0),
              (std::vector<std::string>{"print caller started a vote to kick target: f1 yes, f2 no",
                                        "vote\t" + std::to_string(target) + "\t30\t1\t0\t1\ttarget", "voteend passed",
                                        "print vote passed: target kicked for 30 minutes"}));
}

TEST_F(Votes, FloodOfAnswersIsCutOffButHonestRateIsNot) {
    name_slots(3);
    handle_callvote_kick(server.host, 0, "2", server.now, log);
    BroadcastBudget& budget = server.host.clients[1].broadcast;
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(take_token(budget, server.now));
    EXPECT_FALSE(take_token(budget, server.now));
    // Answers draw on the same budget, so one that finds no token left is dropped without being
    // counted.
    handle_vote_answer(server.host, 1, true, server.now, log);
    EXPECT_FALSE(server.host.vote.running->yes.contains(1));  // dropped
    server.now += std::chrono::milliseconds(100);  // 1.6 tokens back
    handle_vote_answer(server.host, 1, true, server.now, log);
    EXPECT_TRUE(server.host.vote.running->yes.contains(1));
    budget = BroadcastBudget{};
    EXPECT_EQ(budget.tokens, broadcast_burst);
}

}  // namespace
}  // namespace varlo
