/*
 * Checks the texts the server sends to the backend, byte for byte, and the two cleaners around
 * them: one for the configured address, one for replies that go to the console. The bodies are
 * compared as whole strings, so a change in key order or spacing fails here even if the JSON means
 * the same.
 */
#include "server/backend/backend_requests.hpp"

#include <string>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(BackendRequests, TrimBaseUrl) {
    struct Case {
        const char* sv_master;
        const char* base;
    };
    const Case cases[] = {
        {"https://backend.example", "https://backend.example"},
        {"https://backend.example/", "https://backend.example"},
        {"  https://backend.example//  ", "https://backend.example"},
        {"\u3000https://backend.example/\u00a0\n", "https://backend.example"},
        {"https://backend.example/api/", "https://backend.example/api"},
        {"  //  ", ""},
        {" / ", ""},
        {"", ""},
        {"https://backend.example/ /", "https://backend.example/ "},
    };
    for (const Case& row : cases) EXPECT_EQ(trim_base_url(row.sv_master), row.base) << row.sv_master;
}

TEST(BackendRequests, HeartbeatBodyIsCompactWithTheKeysInOrder) {
    HeartbeatStatus status;
    EXPECT_EQ(heartbeat_body(status, 0, 0),
              R"({"broadcast":0,"map":"","mode":"","name":"","players":[],"port":0,"public":false})");

    // The space after \x01 matters in the source: a hex escape takes in as many hex digits as
    // follow it.
    status.name = "tab\there \"quoted\" back\\slash \x01 ünï";
    status.map = "pul1duel";
    status.mode = "practice";
    status.players = {{76561198000000001u, "A"}, {std::nullopt, "line\nbreak"}};
    status.is_public = true;
    // Control characters are escaped while ünï stays as plain UTF-8. Steam ids are sent as
    // strings, or null for a player without one, but the broadcast id is a number and must survive
    // up to the largest unsigned 64-bit value.
    EXPECT_EQ(heartbeat_body(status, 65535, 18446744073709551615u),
              "{\"broadcast\":18446744073709551615,\"map\":\"pul1duel\",\"mode\":\"practice\","
              "\"name\":\"tab\\there \\\"quoted\\\" back\\\\slash \\u0001 ünï\","
              "\"players\":[{\"name\":\"A\",\"steam_id\":\"76561198000000001\"},"
              "{\"name\":\"line\\nbreak\",\"steam_id\":null}],\"port\":65535,\"public\":true}");
}

TEST(BackendRequests, HeartbeatBodyReplacesBytesThatAreNotUtf8) {
    HeartbeatStatus status;
    // The byte ff never occurs in UTF-8. It becomes U+FFFD, which is ef bf bd, so the body stays
    // valid JSON text and the rest of the name is kept.
    status.name = "bad \xff name";
    EXPECT_EQ(heartbeat_body(status, 1, 0),
              "{\"broadcast\":0,\"map\":\"\",\"mode\":\"\",\"name\":\"bad \xef\xbf\xbd name\",\"players\":[],"
              "\"port\":1,\"public\":false}");
}

TEST(BackendRequests, LeaveBody) {
    EXPECT_EQ(leave_body(27950), R"({"port":27950})");
    EXPECT_EQ(leave_body(0), R"({"port":0})");
}

TEST(BackendRequests, FightReportBody) {
    // The position in this list is the result code; "null" is a word like the other three, not a
    // JSON null.
    const char* words[] = {"win", "loss", "null", "draw"};
    for (std::uint8_t code = 0; code < 4; ++code) EXPECT_EQ(fight_result_word(code), words[code]);

    // The last value is result code 1, hence "loss" below. Here the keys are not in alphabetical
    // order as they are in the heartbeat body.
    RankedFight fight{"0123456789abcdef-12", "lgduel", 18446744073709551615u, 5, 4294967295u, 0, 1};
    EXPECT_EQ(fight_report_body(fight),
              R"({"id":"0123456789abcdef-12","mode":"lgduel","a":"18446744073709551615","b":"5",)"
              R"("result":"loss","damage_a":4294967295,"damage_b":0})");
}

TEST(BackendRequestsDeathTest, AResultCodeBeyondTheFourEndsTheProgram) {
    // The call runs in a child process, whose error output must contain this text. The cast to
    // void discards the result on purpose.
    EXPECT_DEATH((void)fight_result_word(4), "fight result code 4");
}

TEST(BackendRequests, RatingLookupPath) {
    EXPECT_EQ(rating_lookup_path("lgduel", 76561198000000001u), "/ranked/lgduel/76561198000000001");
}

// A backend's text cannot end a console line, forge another or flood it.
TEST(BackendRequests, LogSafeReply) {
    EXPECT_EQ(log_safe_reply(""), "");
    EXPECT_EQ(log_safe_reply("plain words"), "plain words");
    // Each control byte turns into four visible characters, so the newline becomes \x0a and the
    // forged second line stays within the first.
    EXPECT_EQ(log_safe_reply("bad\nmaster server: listed\r\x1b[2J"),
              "bad\\x0amaster server: listed\\x0d\\x1b[2J");
    std::string long_body(1000, 'z');
    EXPECT_EQ(log_safe_reply(long_body), std::string(300, 'z') + "...");
    // Exactly 300 characters pass unchanged; the dots are added when something was cut off.
    EXPECT_EQ(log_safe_reply(std::string(300, 'z')), std::string(300, 'z'));
}

}  // namespace
}  // namespace varlo
