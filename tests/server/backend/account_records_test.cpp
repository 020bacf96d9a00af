// The account records read from reply bodies: object and array forms,
// unknown keys, duplicates, missing and wrong-typed fields, and the exact
// failure texts the player sees inside a console line.

#include "server/backend/account_records.hpp"

#include <string>

#include <gtest/gtest.h>

namespace varlo {
namespace {

// Literal reply bodies are fed to the readers, and the tests check the records that come out or
// the failure text, mostly word for word. A reader returns a Result, which this helper flattens to
// a string with "(read)" for success, so a body accepted by mistake shows up as a plain mismatch.
// Two forms run through the tests: objects, matched by key in whatever order and with unknown keys
// skipped, and arrays, matched by position and of exact length.
template <typename T>
std::string failure_of(const Result<T>& result) {
    return result ? std::string("(read)") : result.error();
}

TEST(AccountRecords, ReadTheObjectAndTheArrayForm) {
    // The unknown key holds a nested "name". It has to be skipped as a whole, or bob would replace
    // ann or count as a duplicate.
    Result<Me> me = read_me(R"({"extra":[1,[2,{"name":"bob"}],{}],"name":"ann","more":null})");
    ASSERT_TRUE(me) << me.error();
    EXPECT_EQ(me->name, "ann");

    // In array form the token comes first and the name second; blanks around the value are
    // allowed.
    Result<SignedIn> signed_in = read_signed_in(R"( ["tok","ann"] )");
    ASSERT_TRUE(signed_in) << signed_in.error();
    EXPECT_EQ(*signed_in, (SignedIn{"tok", "ann"}));

    Result<SignedIn> reordered = read_signed_in("\n{\"name\":\"ann\",\"token\":\"tok\"}\t");
    ASSERT_TRUE(reordered);
    EXPECT_EQ(*reordered, (SignedIn{"tok", "ann"}));

    // The keys arrive in the opposite order to the record's fields, so values must be placed by
    // key.
    Result<BrowserStart> start = read_browser_start(R"({"url":"https://x/y","code":"c1","x":{"a":[]}})");
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, (BrowserStart{"c1", "https://x/y"}));

    Result<JoinTicket> ticket = read_join_ticket(R"({"ticket":"v1.abc"})");
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->ticket, "v1.abc");
}

TEST(AccountRecords, ReadTheLeaderboardWithAndWithoutAnOwnPlace) {
    // Three ways to have no own place: the key left out, a null under the key, and a null in
    // second position.
    for (const char* body : {R"({"players":[]})", R"({"players":[],"me":null})", R"([[],null])"}) {
        Result<Leaderboard> board = read_leaderboard(body);
        ASSERT_TRUE(board) << body << ": " << board.error();
        EXPECT_TRUE(board->players.empty()) << body;
        EXPECT_FALSE(board->me.has_value()) << body;
    }

    // Here "me" comes before "players", and object and array rows are mixed in one list. Whole
    // numbers such as 2251 are accepted where a fraction may stand.
    Result<Leaderboard> board = read_leaderboard(
        R"({"me":{"rating":1480.2,"provisional":true},"players":[{"position":1,"name":"ann","rating":2251,"peak":2300.5},)"
        R"([2,"bob",1984.4,null],{"name":"cy","position":3,"rating":1,"peak":null,"other":"x"}]})");
    ASSERT_TRUE(board) << board.error();
    ASSERT_EQ(board->players.size(), 3u);
    EXPECT_EQ(board->players[0], (LeaderboardRow{1, "ann", 2251, 2300.5}));
    EXPECT_EQ(board->players[1], (LeaderboardRow{2, "bob", 1984.4, std::nullopt}));
    EXPECT_EQ(board->players[2], (LeaderboardRow{3, "cy", 1, std::nullopt}));
    ASSERT_TRUE(board->me.has_value());
    // The position and the peak were left out of the object, which gives nullopt and not zero.
    EXPECT_EQ(*board->me, (MyPlace{std::nullopt, 1480.2, true, std::nullopt}));

    Result<Leaderboard> placed = read_leaderboard(R"({"players":[],"me":[7,2412,false,2401]})");
    ASSERT_TRUE(placed) << placed.error();
    // Array order is position, rating, provisional, peak.
    EXPECT_EQ(*placed->me, (MyPlace{7, 2412, false, 2401}));
}

// The own place alone: only "me" counts, whatever "players" holds.
TEST(AccountRecords, ReadOnlyTheOwnPlaceOfALeaderboardObject) {
    // A string under "players" would fail read_leaderboard; this reader skips the value without
    // looking at its type.
    Result<std::optional<MyPlace>> placed =
        read_leaderboard_me(R"({"players":"not rows at all","me":{"position":4,"rating":1499.5,"provisional":false}})");
    ASSERT_TRUE(placed) << placed.error();
    ASSERT_TRUE(placed->has_value());
    EXPECT_EQ(**placed, (MyPlace{4, 1499.5, false, std::nullopt}));
    // A null and a missing key both count as a successful read of an empty optional, not as a
    // failure.
    for (const char* body : {R"({"me":null})", R"({"players":[]})", "{}"}) {
        Result<std::optional<MyPlace>> none = read_leaderboard_me(body);
        ASSERT_TRUE(none) << body << ": " << none.error();
        EXPECT_FALSE(none->has_value()) << body;
    }
    // The key itself is counted, not its value, so a second null is still a duplicate.
    EXPECT_EQ(failure_of(read_leaderboard_me(R"({"me":null,"me":null})")), "duplicate field `me`");
    // read_leaderboard accepts this same body; this reader takes the object form alone.
    EXPECT_EQ(failure_of(read_leaderboard_me(R"([[],null])")), "invalid type: an array, expected struct LeaderboardMe");
    EXPECT_EQ(failure_of(read_leaderboard_me(R"({"me":{"rating":1}})")), "missing field `provisional`");
    // Text after the closing brace must still fail, even though "me" has been read by then. The
    // wording is left open here.
    EXPECT_NE(failure_of(read_leaderboard_me(R"({"me":null} x)")), "(read)");
}

TEST(AccountRecords, NameWhatIsWrongWithABody) {
    struct Case {
        std::string body;
        std::string expected;
    };
    // The integer rows sit at the edges of i64. 9223372036854775808 is one above the maximum and
    // fails, while -9223372036854775808 is the minimum and passes, so that row fails at its peak
    // instead. The first row shows that an array must have its full length, even though an object
    // may leave the optional fields out.
    const Case leaderboard_cases[] = {
        {R"({"players":[],"me":[null,1500,true]})", "invalid length 3, expected struct MyPlace with 4 elements"},
        {R"({"players":[{"name":"ann","rating":1}]})", "missing field `position`"},
        {R"({"players":[{"position":3.5,"name":"ann","rating":1}]})",
         "invalid type: floating point 3.5, expected i64"},
        {R"({"players":[{"position":9223372036854775808,"name":"ann","rating":1}]})",
         "invalid value: integer 9223372036854775808, expected i64"},
        {R"({"players":[{"position":-9223372036854775808,"name":"ann","rating":1,"peak":"x"}]})",
         "invalid type: string \"x\", expected f64"},
        {R"({"players":[[1,"ann",1500,null,5]]})",
         "invalid length: more than 4 elements, expected struct LeaderboardRow with 4 elements"},
        {R"({"players":{}})", "invalid type: an object, expected a sequence"},
        {R"({"players":[],"me":{"rating":1,"provisional":1}})", "invalid type: integer 1, expected a boolean"},
        {R"({"players":[],"me":"x"})", "invalid type: string \"x\", expected struct MyPlace"},
        {R"({"me":null})", "missing field `players`"},
        {R"({"players":[],"players":[]})", "duplicate field `players`"},
        {R"([])", "invalid length 0, expected struct Leaderboard with 2 elements"},
        {R"(true)", "invalid type: boolean true, expected struct Leaderboard"},
        {R"(null)", "invalid type: null, expected struct Leaderboard"},
    };
    for (const Case& row : leaderboard_cases) EXPECT_EQ(failure_of(read_leaderboard(row.body)), row.expected) << row.body;

    EXPECT_EQ(failure_of(read_join_ticket(R"({"ticket":"a","ticket":"b"})")), "duplicate field `ticket`");
    EXPECT_EQ(failure_of(read_me(R"({"name":5})")), "invalid type: integer 5, expected a string");
    // Too many elements are reported as "more than" the expected number, too few with the exact
    // length, as in the next check.
    EXPECT_EQ(failure_of(read_me(R"(["ann","bob"])")), "invalid length: more than 1 elements, expected struct Me with 1 element");
    EXPECT_EQ(failure_of(read_signed_in(R"(["tok"])")), "invalid length 1, expected struct SignedIn with 2 elements");
    EXPECT_EQ(failure_of(read_browser_start(R"({"code":"c"})")), "missing field `url`");
    EXPECT_EQ(failure_of(read_server_list(R"([{"addr":"1.2.3.4:27960"}])")), "missing field `official`");
    EXPECT_EQ(failure_of(read_server_list(R"({"addr":"x","official":true})")),
              "invalid type: an object, expected a sequence");
}

TEST(AccountRecords, RefuseTextThatIsNotOneJsonValue) {
    // Several of these begin with a complete, valid record, so a reader may not report success
    // before it has seen the end of the text. The others are empty, cut short, or use a trailing
    // comma or single quotes, which JSON does not allow.
    for (const char* body : {"", "  ", R"({"name":"ann"} x)", R"({"name":"ann"}{"name":"bob"})", R"({"name":"ann")",
                             R"({"name":"ann",})", "{'name':'ann'}"}) {
        Result<Me> me = read_me(body);
        ASSERT_FALSE(me) << body;
        // Just the start is compared, since the position and the detail differ from body to body.
        EXPECT_TRUE(me.error().starts_with("parse error at line")) << body << ": " << me.error();
    }
}

TEST(AccountRecords, ReadTheServerList) {
    // Addresses are taken as plain strings: a bracketed IPv6 address passes, and so does "x". The
    // entries keep the order of the reply.
    Result<std::vector<Listed>> list =
        read_server_list(R"([{"addr":"1.2.3.4:27960","official":true},["[::1]:27961",false],{"official":false,"addr":"x","n":1}])");
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(*list, (std::vector<Listed>{{"1.2.3.4:27960", true}, {"[::1]:27961", false}, {"x", false}}));
}

}  // namespace
}  // namespace varlo
