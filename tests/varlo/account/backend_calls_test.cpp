// The account thread's backend calls as the local HTTPS backend receives
// them (method, target, headers, bytes of the body), the records read from
// the replies, and how each kind of failure is described.

#include "varlo/account/backend_calls.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/varlo/account/account_fixture.hpp"

namespace varlo {
namespace {

using test::Endpoint;
using test::EndpointReply;

// Members are destroyed in reverse order, so the agent and its kept-alive connection go before the
// backend stops. Declared the other way round, the backend would wait that connection out at the
// end of a test.
class BackendCalls : public ::testing::Test {
protected:
    test::TrustTestCertificate trust;
    test::SecureBackend backend;
    HttpAgent agent = backend_agent();
};

// One loop runs the whole table against the same agent and backend. The two bodies are built up
// front because they serve twice: as what the call sends and as what the backend must have
// received, unchanged.
TEST_F(BackendCalls, SendEachCallWithItsMethodHeadersAndBody) {
    const Key32 key = {0x01, 0xab, 0xff};
    const std::string ticket_body = ticket_request_body(key, std::string(64, 'e'));
    const std::uint8_t ticket[] = {0x00, 0x7f, 0xa0};
    const std::string steam_body = steam_sign_in_body(76561198000000001u, ticket);
    struct Case {
        const char* name;
        // The calls return results of different types. Each lambda reduces its own to a bool, so
        // that one signature fits the table.
        std::function<bool(HttpAgent&, const std::string&)> call;  // whether it succeeded
        std::string method;
        std::string target;
        // An empty optional means that the header must be absent, which differs from a header with
        // an empty value.
        std::optional<std::string> authorization;
        std::optional<std::string> content_type;
        std::string body;
    };
    const Case cases[] = {
        {"me", [](HttpAgent& a, const std::string& b) { return get_me(a, b, "tok").has_value(); }, "GET", "/me",
         "Bearer tok", std::nullopt, ""},
        {"logout", [](HttpAgent& a, const std::string& b) { return post_logout(a, b, "tok").has_value(); }, "POST",
         "/auth/logout", "Bearer tok", std::nullopt, ""},
        {"ticket",
         [&](HttpAgent& a, const std::string& b) { return post_join_ticket(a, b, "tok", ticket_body).has_value(); },
         "POST", "/auth/ticket", "Bearer tok", "application/json", ticket_body},
        {"leaderboard signed in",
         [](HttpAgent& a, const std::string& b) { return get_leaderboard(a, b, "lgduel", 20, "tok").has_value(); },
         "GET", "/ranked/lgduel/leaderboard?limit=20", "Bearer tok", std::nullopt, ""},
        {"leaderboard signed out",
         [](HttpAgent& a, const std::string& b) {
             // Without a token the leaderboard is still asked for, but no Authorization header
             // goes out.
             return get_leaderboard(a, b, "lgduel", 100, std::nullopt).has_value();
         },
         "GET", "/ranked/lgduel/leaderboard?limit=100", std::nullopt, std::nullopt, ""},
        {"steam", [&](HttpAgent& a, const std::string& b) { return post_steam_sign_in(a, b, steam_body).has_value(); },
         "POST", "/auth/steam", std::nullopt, "application/json; charset=utf-8", steam_body},
        {"browser start", [](HttpAgent& a, const std::string& b) { return post_browser_start(a, b).has_value(); },
         "POST", "/auth/browser", std::nullopt, std::nullopt, ""},
        {"browser poll",
         [](HttpAgent& a, const std::string& b) { return get_browser_sign_in(a, b, "test-code").has_value(); }, "GET",
         "/auth/browser/test-code", std::nullopt, std::nullopt, ""},
    };
    for (const Case& row : cases) {
        // The backend keeps recording across rows. Without this the count below would include the
        // requests of earlier rows.
        backend.clear_requests();
        EXPECT_TRUE(row.call(agent, backend.base())) << row.name;
        std::vector<test::RecordedRequest> received = backend.requests();
        // This has to stop the test, because the next line indexes the first request.
        ASSERT_EQ(received.size(), 1u) << row.name;
        const test::RecordedRequest& request = received[0];
        EXPECT_EQ(request.method, row.method) << row.name;
        EXPECT_EQ(request.target, row.target) << row.name;
        EXPECT_EQ(request.header("authorization"), row.authorization) << row.name;
        EXPECT_EQ(request.header("content-type"), row.content_type) << row.name;
        EXPECT_EQ(request.body, row.body) << row.name;
    }
}

TEST_F(BackendCalls, WriteTheRequestBodiesByteForByte) {
    Key32 key{};
    // The bytes count up from f0 and wrap in the cast: i = 15 gives ff, i = 16 gives 0x100 cut to
    // 00, and i = 31 gives 0f. The key thus covers both high bytes and bytes whose hex needs a
    // leading zero.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xf0 + i);
    const std::string hex = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff000102030405060708090a0b0c0d0e0f";
    // Without a hardware id the hwid member is left out altogether, not written as null or as an
    // empty string.
    EXPECT_EQ(ticket_request_body(key, std::nullopt), R"({"key":")" + hex + R"("})");
    EXPECT_EQ(ticket_request_body(key, std::string(64, 'a')), R"({"key":")" + hex + R"(","hwid":")" +
                                                                  std::string(64, 'a') + R"("})");
    const std::uint8_t ticket[] = {0x00, 0x0a, 0xff};
    // The id travels as a JSON string. At this size doubles are 16 apart, so a reader that takes
    // JSON numbers as doubles would round 76561198000000001 to another account's id.
    EXPECT_EQ(steam_sign_in_body(76561198000000001u, ticket),
              "{\n  \"steam_id\": \"76561198000000001\",\n  \"ticket\": \"000aff\"\n}");
    EXPECT_EQ(steam_sign_in_body(0, {}), "{\n  \"steam_id\": \"0\",\n  \"ticket\": \"\"\n}");
}

TEST_F(BackendCalls, ReadTheRecordOfEachReply) {
    // A player's row is an array read by position, while "me" is an object read by name. The two
    // members of "me" that the reply lacks come back as empty optionals, not as zeros or as a
    // failure.
    backend.set_reply(Endpoint::leaderboard,
                      test::answer(200, R"({"players":[[1,"ann",2251.4,2300]],"me":{"rating":1480,"provisional":true}})"));
    BackendResult<Leaderboard> board = get_leaderboard(agent, backend.base(), "lgduel", 20, std::nullopt);
    ASSERT_TRUE(board) << board.error().description;
    EXPECT_EQ(board->players, (std::vector<LeaderboardRow>{{1, "ann", 2251.4, 2300}}));
    EXPECT_EQ(board->me, (MyPlace{std::nullopt, 1480, true, std::nullopt}));

    // No reply is set for this endpoint, so the expected token and name are the ones the backend
    // answers with by default.
    BackendResult<SignedIn> signed_in = post_steam_sign_in(agent, backend.base(), "{}");
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(*signed_in, (SignedIn{"test-token", "ann"}));

    // The join ticket comes back as the backend sent it.
    backend.set_reply(Endpoint::join_ticket, test::answer(200, R"({"ticket":"v1.a\"b\\c"})"));
    BackendResult<JoinTicket> ticket = post_join_ticket(agent, backend.base(), "tok", "{}");
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->ticket, "v1.a\"b\\c");
}

TEST_F(BackendCalls, TellStatusUnreachableAndOtherFailuresApart) {
    backend.set_reply(Endpoint::me, test::answer(503, "{}"));
    BackendResult<Me> status = get_me(agent, backend.base(), "tok");
    ASSERT_FALSE(status);
    // The last member is the unreachable flag. It stays false here because an answer did arrive,
    // whatever its status.
    EXPECT_EQ(status.error(), (BackendFailure{503, "the backend said 503", false}));
    EXPECT_EQ(describe_backend_error(status.error()), "the backend said 503");

    // A redirect is a status like any other: it is not followed.
    EndpointReply redirect = test::answer(302, "");
    // /me still answers 503 from the step above, so an agent that followed this redirect would
    // report 503 where 302 is expected.
    redirect.location = backend.base() + "/me";
    backend.set_reply(Endpoint::logout, redirect);
    BackendResult<void> moved = post_logout(agent, backend.base(), "tok");
    ASSERT_FALSE(moved);
    EXPECT_EQ(describe_backend_error(moved.error()), "the backend said 302");

    // A 200 is not enough for success: the body must also hold the fields of the record, and the
    // description names the first one missing.
    backend.set_reply(Endpoint::me, test::answer(200, R"({"nom":"ann"})"));
    BackendResult<Me> unreadable = get_me(agent, backend.base(), "tok");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(describe_backend_error(unreadable.error()), "bad reply: missing field `name`");

    // Valid JSON, but more than the agent reads.
    EndpointReply huge_reply = test::answer(200, R"({"players":[],"me":null,"pad":")" + std::string(11 << 20, 'x') + "\"}");
    // A chunked reply announces no length, so the limit can only be noticed while reading. The
    // padding alone is 11 * 1048576 = 11534336 bytes, over the limit of 10485760.
    huge_reply.chunked = true;
    backend.set_reply(Endpoint::leaderboard, huge_reply);
    BackendResult<Leaderboard> huge = get_leaderboard(agent, backend.base(), "lgduel", 20, std::nullopt);
    ASSERT_FALSE(huge);
    EXPECT_FALSE(huge.error().unreachable);
    EXPECT_EQ(describe_backend_error(huge.error()), "the response body is larger than request limit: 10485760");
}

TEST_F(BackendCalls, SayTheBackendCannotBeReachedWithoutAConnection) {
    test::LocalBackend gone(test::test_certificate());
    // The address is taken while the backend still runs. After the stop nothing listens on that
    // port, so connecting is refused; the second address fails earlier, at the name lookup, since
    // .invalid names don't resolve.
    const std::string refused = gone.base();
    gone.stop();
    for (const std::string& base : {refused, std::string("https://nowhere.invalid")}) {
        BackendResult<Me> me = get_me(agent, base, "tok");
        ASSERT_FALSE(me) << base;
        EXPECT_TRUE(me.error().unreachable) << base << ": " << me.error().description;
        // Both causes get the same fixed sentence. The detail stays in the failure's own
        // description, which the message above prints.
        EXPECT_EQ(describe_backend_error(me.error()), "can't reach the varlo backend") << base;
    }

    // Plain http is refused before any connection unless it stays on this machine.
    BackendResult<Me> plain = get_me(agent, "http://example.com", "tok");
    ASSERT_FALSE(plain);
    EXPECT_EQ(describe_backend_error(plain.error()), "not https: plain http is only allowed to loopback addresses");

    // Without a certificate this backend speaks plain http, and its loopback address is what lets
    // the call through.
    test::LocalBackend loopback(std::nullopt);
    // Its own agent, gone before the backend, which would otherwise wait out
    // the kept-alive connection when it stops.
    HttpAgent local_agent = backend_agent();
    EXPECT_TRUE(get_me(local_agent, loopback.base(), "tok").has_value()) << loopback.base();
}

TEST_F(BackendCalls, GiveUpOnASilentBackendAtTheAgentsTimeLimit) {
    EndpointReply silent = test::answer(200, R"({"name":"ann"})");
    // The reply itself would be readable, so only the time limit can make this call fail. The
    // limit passes in real time here, and the extra 20 s keep a slow machine from getting the
    // answer first.
    silent.delay = backend_time_limit + std::chrono::seconds(20);
    backend.set_reply(Endpoint::me, silent);
    BackendResult<Me> me = get_me(agent, backend.base(), "tok");
    ASSERT_FALSE(me);
    EXPECT_EQ(describe_backend_error(me.error()), "timeout: global");
}

}  // namespace
}  // namespace varlo
