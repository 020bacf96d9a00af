/*
 * Checks the readers that turn the backend's replies into typed values: the key text, the
 * heartbeat answer and the rating replies. They differ in how much one mistake costs. A heartbeat
 * answer is refused as a whole for one wrong type, repeated key or missing required key, while in
 * a fight reply each side stands or falls alone and a bad optional value is merely left out.
 * Unknown keys are skipped in the heartbeat answer. The last test follows a rating on to the
 * rounded number and tier made from it.
 */
#include "server/backend/backend_records.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <cmath>

#include "tools/ticket_minter.hpp"

namespace varlo {
namespace {

TEST(BackendKeyText, AcceptsOnlyThirtyTwoBytesOfACurvePoint) {
    test::TicketMinter minter;
    std::string lower = hex_encode(minter.public_key);
    std::string upper = lower;
    // toupper is undefined for negative values other than EOF, and char may be signed, hence the
    // cast to unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string text;
        bool accepted;
    };
    // White space is dropped at both ends, including the no-break space, but not in the middle.
    // What remains must be exactly 64 hex digits in either case: the refused rows have 62, 66 and
    // 63 digits, then 63 digits and a g.
    const Case cases[] = {
        {lower, true},
        {upper + "\n", true},
        {" \t" + lower + "\r\n", true},
        {"\u00a0" + lower, true},
        {lower.substr(2), false},
        {lower + "00", false},
        {lower.substr(1), false},
        {lower.substr(0, 63) + "g", false},
        {lower.substr(0, 32) + " " + lower.substr(32), false},
        {"02" + std::string(62, '0'), false},  // y = 2 is on no point of the curve
        {"", false},
        {"not a key", false},
    };
    for (const Case& row : cases) {
        std::optional<Key32> key = read_backend_key(row.text);
        EXPECT_EQ(key.has_value(), row.accepted) << row.text;
        if (key) {
            EXPECT_EQ(*key, minter.public_key);
        }
    }
}

TEST(Answer, ReadsEveryField) {
    // The unknown motd key is skipped. Steam ids stay text at this stage, so "x" and "+5" are both
    // kept here; turning them into numbers, and dropping those that fail, happens when the
    // heartbeat thread handles the answer. An ends of null and a missing ends both read as no
    // value.
    std::optional<Answer> answer = read_answer(R"( {
        "official": true,
        "broadcasts": [{"id": 9, "text": "restart at 20:00"}, {"id": -1, "text": ""}],
        "bans": [{"steam_id": "76561198000000001", "reason": "cheating", "ends": 1700000000},
                 {"steam_id": "x", "reason": "r", "ends": null},
                 {"steam_id": "+5", "reason": "r"}],
        "motd": {"anything": [1, 2]}
    } )");
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->official);
    EXPECT_EQ(answer->broadcasts, (std::vector<BroadcastJson>{{9, "restart at 20:00"}, {-1, ""}}));
    EXPECT_EQ(answer->bans, (std::vector<BanJson>{{"76561198000000001", "cheating", 1700000000},
                                                   {"x", "r", std::nullopt},
                                                   {"+5", "r", std::nullopt}}));
}

TEST(Answer, MissingKeysTakeTheirDefaults) {
    // An empty object is a valid answer, unlike an empty text, which is refused in the next test.
    // White space after the object is allowed too.
    EXPECT_EQ(read_answer("{}"), Answer{});
    EXPECT_EQ(read_answer(R"({"unknown": 1})"), Answer{});
    EXPECT_EQ(read_answer("{\"official\": false}\n\t "), Answer{});
}

TEST(Answer, WhatMakesItUnreadable) {
    // One of these is enough to lose the whole answer, even when the rest could be read. A
    // repeated key counts inside an unknown key as well, although its value is otherwise ignored.
    // Ids must be written as integers, so 1.0 is refused like 1.5, and 9223372036854775808 is one
    // more than a signed 64-bit id can hold.
    const char* cases[] = {
        // repeated keys, at any depth
        R"({"official": true, "official": true})",
        R"({"broadcasts": [{"id": 1, "id": 2, "text": ""}]})",
        R"({"bans": [{"steam_id": "1", "reason": "r", "reason": "s"}]})",
        R"({"unknown": {"a": 1, "a": 1}})",
        // wrong types
        R"({"official": "yes"})",
        R"({"official": 1})",
        R"({"official": null})",
        R"({"broadcasts": {}})",
        R"({"broadcasts": null})",
        R"({"broadcasts": [5]})",
        R"({"broadcasts": [{"id": "1", "text": ""}]})",
        R"({"broadcasts": [{"id": 1.5, "text": ""}]})",
        R"({"broadcasts": [{"id": 1.0, "text": ""}]})",
        R"({"broadcasts": [{"id": 9223372036854775808, "text": ""}]})",
        R"({"broadcasts": [{"id": 1, "text": 2}]})",
        R"({"bans": [{"steam_id": 76561198000000001, "reason": "r"}]})",
        R"({"bans": [{"steam_id": "1", "reason": null}]})",
        R"({"bans": [{"steam_id": "1", "reason": "r", "ends": "never"}]})",
        R"({"bans": [{"steam_id": "1", "reason": "r", "ends": 1.5}]})",
        R"({"bans": "none"})",
        // missing required keys
        R"({"broadcasts": [{"text": "hello"}]})",
        R"({"broadcasts": [{"id": 1}]})",
        R"({"bans": [{"reason": "r"}]})",
        R"({"bans": [{"steam_id": "1"}]})",
        // not one object
        R"({} {})",
        R"({} x)",
        R"([])",
        R"("text")",
        "",
        R"({"official": true)",
    };
    for (const char* body : cases) EXPECT_EQ(read_answer(body), std::nullopt) << body;
}

TEST(Answer, SignedLimitsOfIdsAndEnds) {
    // Both ends of the signed 64-bit range must arrive exactly; a detour through double would
    // round 9223372036854775807 up to 9223372036854775808. A negative ends is accepted as it
    // stands.
    std::optional<Answer> answer = read_answer(
        R"({"broadcasts": [{"id": 9223372036854775807, "text": ""}, {"id": -9223372036854775808, "text": ""}],)"
        R"( "bans": [{"steam_id": "1", "reason": "", "ends": -1}]})");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->broadcasts[0].id, INT64_MAX);
    EXPECT_EQ(answer->broadcasts[1].id, INT64_MIN);
    EXPECT_EQ(answer->bans[0].ends, -1);
}

TEST(Answer, DeepNestingIsReadWithoutTrouble) {
    // A reader that calls itself once per level would need 100000 nested stack frames here. The
    // nested value sits under an unknown key, so it is skipped and the answer equals an empty one.
    std::string deep = R"({"unknown": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(read_answer(deep), Answer{});
}

TEST(RatingReplies, FightReplyEntries) {
    struct Case {
        const char* body;
        std::optional<RatingReply> a;
        std::optional<RatingReply> b;
    };
    // An entry needs a numeric rating and a boolean provisional; without them that side is empty,
    // and the other side is still read. A peak or change of the wrong type is left out without
    // losing the entry. Text after the object empties both sides, even if the entry before it was
    // good.
    const Case cases[] = {
        {R"({"a": {"rating": 1510, "provisional": false, "peak": 1600, "change": 10},
             "b": {"rating": 1489.5, "provisional": true, "peak": 1500.25, "change": -10.5}})",
         RatingReply{1510, false, 1600, 10}, RatingReply{1489.5, true, 1500.25, -10.5}},
        {R"({"a": {"rating": 1, "provisional": true}})", RatingReply{1, true, std::nullopt, std::nullopt},
         std::nullopt},
        {R"({"a": {"rating": 1, "provisional": true, "peak": "high", "change": "up"}, "b": 7})",
         RatingReply{1, true, std::nullopt, std::nullopt}, std::nullopt},
        {R"({"a": {"rating": "1", "provisional": true}, "b": {"rating": 2, "provisional": 1}})", std::nullopt,
         std::nullopt},
        {R"({"a": {"provisional": true}, "b": {"rating": 2}})", std::nullopt, std::nullopt},
        {R"({"a": {"rating": 1, "provisional": true}} trailing)", std::nullopt, std::nullopt},
        {R"([1, 2])", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& row : cases) {
        FightReply reply = read_fight_reply(row.body);
        EXPECT_EQ(reply.a, row.a) << row.body;
        EXPECT_EQ(reply.b, row.b) << row.body;
    }
}

TEST(RatingReplies, LookupReplyHasNoChange) {
    // The same entry rules apply, but a change in the reply is ignored: the 5 here does not show
    // up in the result.
    EXPECT_EQ(read_rating_lookup(R"({"rating": 2210, "provisional": false, "peak": 2300, "change": 5})"),
              (RatingReply{2210, false, 2300, std::nullopt}));
    EXPECT_EQ(read_rating_lookup(R"({"rating": 2210})"), std::nullopt);
    EXPECT_EQ(read_rating_lookup("{\"rating\": 1, \"provisional\": true}\n"),
              (RatingReply{1, true, std::nullopt, std::nullopt}));
    EXPECT_EQ(read_rating_lookup("not json"), std::nullopt);
}

TEST(RatingReplies, RatingOfRoundsClampsAndNamesTheTier) {
    struct Case {
        double rating;
        std::optional<double> peak;
        std::uint16_t number;
        std::uint8_t tier;
    };
    // The number comes from the rating, rounded and held within 0 to 65535: 1234.5 gives 1235,
    // 1234.49 gives 1234, 70000 gives 65535 and NaN gives 0. The tier comes from the peak alone,
    // with steps at 2200, 2300, 2400 and 2500. A peak of 2199.9 is not rounded up and stays in
    // tier 0, as does a missing one.
    const Case cases[] = {
        {1234.5, std::nullopt, 1235, 0}, {1234.49, 2199.9, 1234, 0}, {-3, 2200, 0, 1},
        {-0.5, 2300, 0, 2},              {70000, 2400, 65535, 3},    {65535.4, 2500, 65535, 4},
        {1500, 9999, 1500, 4},           {2000, -1, 2000, 0},        {std::nan(""), 2200, 0, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.rating);
        Rating rating = rating_of(RatingReply{row.rating, true, row.peak, std::nullopt});
        EXPECT_EQ(rating.number, row.number);
        EXPECT_EQ(rating.tier, row.tier);
        EXPECT_TRUE(rating.provisional);
    }
    // The rows above are all provisional, so this checks that the flag is copied and not simply
    // set.
    EXPECT_FALSE(rating_of(RatingReply{1, false, std::nullopt, std::nullopt}).provisional);
}

}  // namespace
}  // namespace varlo
