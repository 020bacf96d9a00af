// The running kick vote: announcements read field by field, the voted mark
// kept or reset, the own kick vote, the line with its seconds rounded up,
// F1/F2 while the player has not voted, and the `vote` command's texts.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "varlo/online/records/vote_status.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

// A fixed instant instead of the real clock, so that ends and remaining seconds can be compared
// exactly.
const Instant now = Instant{} + 1h;

// Builds an announcement of seven fields split by tabs. The numbers are passed as strings so that
// a test can put in text that is not a number; the 9 in field 5 is fixed filler.
std::string vote(std::string_view target, std::string_view seconds, std::string_view yes = "1",
                 std::string_view needed = "3", std::string_view text = "bob") {
    return fmt::format("vote\t{}\t{}\t{}\t9\t{}\t{}", target, seconds, yes, needed, text);
}

// A leading plus is accepted in the target and the seconds. The seconds are turned into an
// absolute end, so 30 read at `now` gives now + 30s. The last case also takes the largest target
// (255) and the largest yes count a u32 holds, with zero seconds and zero needed.
TEST(VoteMessage, ReadsTheSevenFields) {
    const std::optional<VoteStatus> status = parse_vote_message(vote("+4", "+30", "2", "5", "bob (afk)"), {}, now);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status,
              (VoteStatus{.text = "bob (afk)", .end = now + 30s, .yes = 2, .needed = 5, .voted = false, .target = 4}));
    // Field 5 is not read, and the text may be empty.
    EXPECT_TRUE(parse_vote_message("vote\t255\t0\t4294967295\tx\t0\t", {}, now));
}

// Each case spoils one thing in an otherwise readable announcement, so a failure points at a
// single check. The largest u64 still parses as a number of seconds, but it must be refused before
// it is added to the clock, where it would overflow.
TEST(VoteMessage, AnythingElseReadsAsNoVote) {
    const std::string cases[] = {
        "vote\t4\t30\t1\t9\t3",              // six fields
        "vote\t4\t30\t1\t9\t3\tbob\textra",  // eight
        vote("", "30"),                      // empty target
        vote("4", "-30"),
        vote("4", "30s"),
        vote("4", "+"),
        vote("4", ""),
        vote("256", "30"),              // beyond u8
        vote("4", "30", "4294967296"),  // beyond u32
        vote("4", "30", "1", "-3"),
        vote("4", "30", "1", " 3"),
        vote("4", "18446744073709551616"),  // beyond u64
        vote("4", "18446744073709551615"),  // beyond what the clock can add
    };
    for (const std::string& text : cases) EXPECT_EQ(parse_vote_message(text, {}, now), std::nullopt) << text;
}

// The voted mark is local knowledge that no announcement carries, so the handler has to copy it
// from the old status to the new one when both are about the same vote.
TEST(VoteMessage, TheVotedMarkStaysWhileTheVoteStaysTheSame) {
    VoteState state;
    handle_vote_message(state, vote("4", "30", "1"), now);
    ASSERT_TRUE(state.status);
    // Answering through the command is what sets the mark; the returned text still has to be sent
    // by the caller.
    EXPECT_EQ(vote_command(state, VoteSource::connected, std::vector<std::string>{"yes"}),
              (VoteCommandResult{.line = std::nullopt, .send = "vote yes"}));
    EXPECT_TRUE(state.status->voted);
    // Five seconds later with 25 left is the same end, now + 30s. The yes count is taken from the
    // new announcement while the mark stays.
    handle_vote_message(state, vote("4", "25", "2"), now + 5s);
    EXPECT_TRUE(state.status->voted);
    EXPECT_EQ(state.status->yes, 2u);
    EXPECT_EQ(vote_notice(state, now + 5s), "vote kick bob: 2 of 3 yes · you voted · 25 s");
    handle_vote_message(state, vote("4", "25", "2", "3", "carl"), now + 6s);
    EXPECT_FALSE(state.status->voted);
    // Set by hand because the previous announcement cleared it; otherwise the next check would
    // pass without testing anything. After this only the target differs, 4 to 5, and that alone
    // drops the mark.
    state.status->voted = true;
    handle_vote_message(state, vote("5", "25", "2", "3", "carl"), now + 6s);
    EXPECT_FALSE(state.status->voted);
    // One that does not read clears the vote.
    handle_vote_message(state, "vote\tbroken", now + 7s);
    EXPECT_FALSE(state.status);
}

// The target is remembered before the announcement comes, so a vote against that same target
// starts out as voted and F1 gives no answer.
TEST(VoteMessage, OwnKickVoteCountsAsVoted) {
    VoteState state;
    remember_callvote_kick(state, "3");
    handle_vote_message(state, vote("3", "30"), now);
    EXPECT_EQ(vote_notice(state, now), "vote kick bob: 1 of 3 yes · you voted · 30 s");
    EXPECT_EQ(vote_key_command(state, true, "f1", now), std::nullopt);
    handle_vote_end(state);
    EXPECT_FALSE(state.status);
    EXPECT_FALSE(state.own_kick_target);
    // The end of the vote also forgot the remembered target, so the same announcement now starts
    // without the mark.
    handle_vote_message(state, vote("3", "30"), now);
    EXPECT_FALSE(state.status->voted);
    // A target that is not a number is not remembered.
    remember_callvote_kick(state, "bob");
    EXPECT_FALSE(state.own_kick_target);
}

// With 1 ns gone, 29.999999999 s are left and 30 is shown; with 29.8 s gone, 0.2 s are left and 1
// is shown. The line therefore never reads 0 s: at the end itself it is gone.
TEST(VoteNotice, SecondsRoundUpAndTheLineEndsAtTheEnd) {
    VoteState state;
    EXPECT_EQ(vote_notice(state, now), std::nullopt);
    handle_vote_message(state, vote("4", "30"), now);
    EXPECT_EQ(vote_notice(state, now), "vote kick bob: 1 of 3 yes · f1 yes · f2 no · 30 s");
    EXPECT_EQ(vote_notice(state, now + 1ns), "vote kick bob: 1 of 3 yes · f1 yes · f2 no · 30 s");
    EXPECT_EQ(vote_notice(state, now + 29800ms), "vote kick bob: 1 of 3 yes · f1 yes · f2 no · 1 s");
    EXPECT_EQ(vote_notice(state, now + 30s), std::nullopt);
    // The keys stop at the same instant, without waiting for a message that ends the vote.
    EXPECT_EQ(vote_key_command(state, true, "f1", now + 30s), std::nullopt);
}

// Asking for F1 and then F2 gives both answers, because the lookup only returns the command and
// does not set the mark.
TEST(VoteKeys, AnswerOnlyWhileNotVotedInAGame) {
    VoteState state;
    EXPECT_EQ(vote_key_command(state, true, "f1", now), std::nullopt);
    handle_vote_message(state, vote("4", "30"), now);
    EXPECT_EQ(vote_key_command(state, true, "f1", now), "vote yes");
    EXPECT_EQ(vote_key_command(state, true, "f2", now), "vote no");
    EXPECT_EQ(vote_key_command(state, true, "f3", now), std::nullopt);
    EXPECT_EQ(vote_key_command(state, false, "f1", now), std::nullopt);
    state.status->voted = true;
    EXPECT_EQ(vote_key_command(state, true, "f2", now), std::nullopt);
}

// The source is looked at before the argument counts for anything: even a valid "yes" gets the
// not-on-a-server line while connecting. On a server the argument must match exactly, so "YES" and
// an empty list both give the usage line.
TEST(VoteCommand, TextsBySource) {
    VoteState state;
    const std::vector<std::string> yes{"yes"};
    const VoteCommandResult off{.line = "not on a server: no vote is running", .send = std::nullopt};
    EXPECT_EQ(vote_command(state, VoteSource::none, yes), off);
    EXPECT_EQ(vote_command(state, VoteSource::connecting, yes), off);
    const VoteCommandResult usage{.line = "usage: vote yes | vote no", .send = std::nullopt};
    EXPECT_EQ(vote_command(state, VoteSource::connected, std::vector<std::string>{"maybe"}), usage);
    EXPECT_EQ(vote_command(state, VoteSource::connected, std::vector<std::string>{"YES"}), usage);
    EXPECT_EQ(vote_command(state, VoteSource::connected, {}), usage);
    // Sent even with no vote known; nothing to mark.
    EXPECT_EQ(vote_command(state, VoteSource::connected, std::vector<std::string>{"no"}),
              (VoteCommandResult{.line = std::nullopt, .send = "vote no"}));
    EXPECT_FALSE(state.status);
    // A demo sends nothing, but a vote in it is marked.
    handle_vote_message(state, vote("4", "30"), now);
    // Both the line and the text to send are empty here, so the mark below is the only effect.
    EXPECT_EQ(vote_command(state, VoteSource::demo, yes), VoteCommandResult{});
    EXPECT_TRUE(state.status->voted);
}

}  // namespace
}  // namespace varlo
