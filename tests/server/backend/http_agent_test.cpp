/*
 * Sends requests through the HTTP client, directly and by way of the request helpers built on it,
 * to fixture backends, then checks both what comes back and what the backend received. A test
 * scripts the reply first, makes the request next and reads the recorded requests last, so a
 * request that must not go out shows as an empty record. Failures have two levels: the outer
 * result fails when the exchange itself does, while a reply whose body failed keeps its status and
 * holds the error in its body. The key fetch folds both levels, and bad statuses, into one error
 * text.
 */
#include "server/backend/http_agent.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/backend/backend_requests.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace varlo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// 11534336 bytes, one MiB past the 10485760 that apply when a request sets no limit of its own.
const std::string eleven_mib(11 * 1024 * 1024, 'x');
// The number is 10 * 1024 * 1024. Tests compare the whole text, so a change of the default limit
// has to be made here too.
const std::string over_limit_text = "the response body is larger than request limit: 10485760";

// One row of the table below. The prepare step runs against a backend that is already up, so it
// can script a reply or stop the server before it hands over the address.
struct KeyFailureCase {
    const char* name;
    std::function<std::string(SecureBackend&)> prepare;  // gives the base address
    std::string failure;
};

// What the backend key thread gets, which counts every status of 400 or more
// and every unreadable body as a failure.
TEST(HttpAgent, FailureTextsAsTheKeyFetchSeesThem) {
    // Builds a prepare step for rows that differ only in the reply. The inner lambda captures by
    // value because it runs later, in the loop, when the parameters of this call are gone.
    auto answer = [](int status, std::string body, bool chunked = false) {
        return [status, body, chunked](SecureBackend& backend) {
            EndpointReply reply;
            reply.status = status;
            reply.body = body;
            reply.chunked = chunked;
            backend.set_reply(Endpoint::pubkey, reply);
            return backend.base();
        };
    };
    // The key rows fail at different stages. A 32-byte key takes 64 hex digits, so 62 and 66 miss
    // by one byte on either side, while "02" with 62 zeros has the right length and is turned down
    // for its value. All of them end in the same text.
    const KeyFailureCase cases[] = {
        {"refused", [](SecureBackend& backend) {
             // The address is taken while the server still runs; after the stop, connecting to it
             // is refused.
             std::string base = backend.base();
             backend.stop();
             return base;
         }, "connection failed"},
        {"unknown host", [](SecureBackend&) { return std::string("https://nowhere.invalid"); }, "host not found"},
        {"11 MiB with a length", answer(200, eleven_mib), over_limit_text},
        {"11 MiB in chunks", answer(200, eleven_mib, true), over_limit_text},
        {"401", answer(401, "no"), "http status: 401"},
        {"404", answer(404, ""), "http status: 404"},
        {"503", answer(503, "down"), "http status: 503"},
        {"not utf-8", answer(200, "\xff\xfe"), "the response body is not utf-8 text"},
        {"not hex", answer(200, "hello"), "not a key"},
        {"62 digits", answer(200, std::string(62, 'a')), "not a key"},
        {"66 digits", answer(200, std::string(66, 'a')), "not a key"},
        {"no curve point", answer(200, "02" + std::string(62, '0')), "not a key"},
        {"no url", [](SecureBackend&) { return std::string("https://exa mple"); }, "bad uri: bad hostname"},
        {"empty base", [](SecureBackend&) { return std::string(); }, "bad uri: bad scheme"},
        {"other scheme", [](SecureBackend&) { return std::string("ftp://127.0.0.1"); },
         "bad uri: the scheme ftp is neither https nor http"},
        {"plain http far away", [](SecureBackend&) { return std::string("http://192.0.2.1"); },
         "not https: plain http is only allowed to loopback addresses"},
        {"plain http to a look-alike", [](SecureBackend&) { return std::string("http://127.0.0.1.example.com"); },
         "not https: plain http is only allowed to loopback addresses"},
    };
    for (const KeyFailureCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh backend and agent for each row, so a stopped server or a scripted reply can't
        // leak into the next one.
        SecureBackend backend;
        HttpAgent agent(test_ca_file());
        std::string base = row.prepare(backend);
        Result<Key32> key = fetch_backend_key(agent, base);
        // A failed ASSERT leaves the whole test, so the rows after it don't run; a wrong text is
        // only an EXPECT and lets the loop go on.
        ASSERT_FALSE(key.has_value());
        EXPECT_EQ(key.error(), row.failure);
    }
}

TEST(HttpAgent, GivesUpAfterFiveSecondsOnABackendThatNeverAnswers) {
    SecureBackend backend;
    EndpointReply hang;
    // One second longer than the limit, so that an agent without a limit would get its reply and
    // fail the test rather than hang it.
    hang.delay = 6s;
    backend.set_reply(Endpoint::pubkey, hang);
    HttpAgent agent(test_ca_file());
    auto started = std::chrono::steady_clock::now();
    Result<Key32> key = fetch_backend_key(agent, backend.base());
    // Measured on the steady clock, which a change of the system time can't move.
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error(), "timeout: global");
    // The lower bound shows that the agent didn't give up early, with 100 ms of slack. The upper
    // one stays under the 6 s of the reply, so the end can't have come from the backend.
    EXPECT_GE(took, 4900ms);
    EXPECT_LT(took, 5900ms);
}

// A thread told to end leaves its request at once instead of waiting out
// the time limit, and starts none after.
TEST(HttpAgent, GivesUpARequestUnderWayOnceItsCheckSaysSo) {
    SecureBackend backend;
    EndpointReply hang;
    // Far beyond the agent's five seconds, so the request can end in two ways, and the error text
    // tells them apart: "stopped" from the check, "timeout: global" from the limit.
    hang.delay = 60s;
    backend.set_reply(Endpoint::pubkey, hang);
    HttpAgent agent(test_ca_file());
    // Atomic because the stopper thread writes it while the agent's check reads it.
    std::atomic<bool> stop = false;
    agent.give_up_when([&] { return stop.load(); });
    std::thread stopper([&] {
        // Waits until the backend has seen the request, so the flag flips in the middle of the
        // exchange and not before it. If no request comes, the wait ends after 30 s and the flag
        // is set all the same, so the thread can be joined.
        EXPECT_TRUE(backend.wait_for_requests(1, 30s));
        stop = true;
    });
    Result<HttpReply> reply = agent.get(backend.base() + "/auth/pubkey");
    // Joined before the first ASSERT: that could return from the test, and destroying a thread
    // that is still joinable ends the program.
    stopper.join();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "stopped");

    // The flag stays true from here on. The record is emptied and the hanging reply taken back, so
    // a request that did go out would be answered quickly and be seen in the record.
    backend.clear_requests();
    backend.reset_reply(Endpoint::pubkey);
    Result<HttpReply> later = agent.get(backend.base() + "/auth/pubkey");
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error(), "stopped");
    EXPECT_TRUE(backend.requests().empty());
    // Without a check, requests go through again.
    agent.give_up_when({});
    Result<HttpReply> again = agent.get(backend.base() + "/auth/pubkey");
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->status, 200);
}

TEST(HttpAgent, ChecksTheCertificate) {
    SecureBackend backend;
    // Without a CA file the agent has only the system's roots, which don't know the authority that
    // signed the test certificate.
    HttpAgent system_roots(std::nullopt);
    Result<HttpReply> refused = system_roots.get(backend.base() + "/auth/pubkey");
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error(), HasSubstr("SSL certificate problem"));
    // The handshake fails before any request is written, so the backend has nothing to record.
    EXPECT_TRUE(backend.requests().empty());

    // The same backend is accepted once its authority is given, which shows that the refusal above
    // was about trust and not about the server.
    HttpAgent trusting(test_ca_file());
    Result<Key32> key = fetch_backend_key(trusting, backend.base());
    ASSERT_TRUE(key.has_value()) << key.error();
    EXPECT_EQ(*key, backend.minter().public_key);
}

// The same fetch is made twice, with the variable set and then unset, so the variable alone
// decides between success and a certificate error.
TEST(HttpAgent, BackendAgentTrustsTheRootsOfTheTestVariable) {
    SecureBackend backend;
    {
        // The block ends this agent and its environment before the second half sets up its own.
        testing::ScopedEnv env;
        env.set(backend_ca_file_variable, test_ca_file());
        HttpAgent agent = backend_agent();
        EXPECT_TRUE(fetch_backend_key(agent, backend.base()).has_value());
    }
    testing::ScopedEnv env;
    env.unset(backend_ca_file_variable);
    HttpAgent agent = backend_agent();
    Result<Key32> key = fetch_backend_key(agent, backend.base());
    ASSERT_FALSE(key.has_value());
    EXPECT_THAT(key.error(), HasSubstr("SSL certificate problem"));
}

// The heartbeat and ranked threads judge the status themselves.
TEST(HttpAgent, HandsBackStatusesAndBodyFailures) {
    // What the backend sends, next to what the caller should get. Some rows expect a good status
    // together with a failed body.
    struct Case {
        const char* name;
        EndpointReply reply;
        int status;
        std::optional<std::string> body;  // none: the body failed
    };
    auto reply = [](int status, std::string body) {
        EndpointReply made;
        made.status = status;
        made.body = std::move(body);
        return made;
    };
    // The same bytes as the row before it, but without a declared length, so the limit has to act
    // on what arrives rather than on a header.
    EndpointReply chunked = reply(200, eleven_mib);
    chunked.chunked = true;
    EndpointReply broken = reply(200, std::string(100, 'y'));
    // The connection ends before the body is complete. The 200 was already received by then and
    // must survive.
    broken.broken = true;
    const Case cases[] = {
        {"ok", reply(200, R"({"official":true})"), 200, R"({"official":true})"},
        {"refused with a text", reply(403, "this server is banned"), 403, "this server is banned"},
        {"server error", reply(503, ""), 503, ""},
        {"too long", reply(200, eleven_mib), 200, std::nullopt},
        {"too long in chunks", chunked, 200, std::nullopt},
        {"cut off", broken, 200, std::nullopt},
        {"not utf-8", reply(500, "\xc3"), 500, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        SecureBackend backend;
        backend.set_reply(Endpoint::heartbeat, row.reply);
        HttpAgent agent(test_ca_file());
        Result<HttpReply> got = post_heartbeat(agent, backend.base(), "{}");
        // Holds for each row: neither a 403 or 503 nor a failed body makes the exchange as a whole
        // fail.
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(got->status, row.status);
        // An empty body, as in the 503 row, is a value and not a failure. For failed bodies the
        // texts are left to the next test.
        if (row.body) {
            ASSERT_TRUE(got->body.has_value()) << got->body.error();
            EXPECT_EQ(*got->body, *row.body);
        } else {
            EXPECT_FALSE(got->body.has_value());
        }
    }
}

TEST(HttpAgent, BodyFailureTexts) {
    SecureBackend backend;
    // One agent serves all three exchanges, so the last one can show that an oversized and a
    // broken body leave it fit for use.
    HttpAgent agent(test_ca_file());
    EndpointReply too_long;
    too_long.body = eleven_mib;
    too_long.chunked = true;
    backend.set_reply(Endpoint::rating, too_long);
    Result<HttpReply> got = get_rating(agent, backend.base(), "lgduel", 1);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->body.error(), over_limit_text);

    EndpointReply broken;
    broken.body = std::string(100, 'y');
    broken.broken = true;
    backend.set_reply(Endpoint::rating, broken);
    got = get_rating(agent, backend.base(), "lgduel", 1);
    ASSERT_TRUE(got.has_value());
    ASSERT_FALSE(got->body.has_value());
    // The wording for a cut connection isn't pinned down; it must only say something.
    EXPECT_FALSE(got->body.error().empty());

    // The agent stays usable after failures.
    backend.reset_reply(Endpoint::rating);
    got = get_rating(agent, backend.base(), "lgduel", 1);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->status, 200);
    EXPECT_TRUE(got->body.has_value());
}

TEST(HttpAgent, NeverFollowsARedirectWithTheRankedKey) {
    SecureBackend backend;
    EndpointReply moved;
    // A client that follows a 307 repeats the method and the body, so the report would be posted a
    // second time. The target is on the same backend, where such a second request would be
    // recorded.
    moved.status = 307;
    moved.location = backend.base() + "/servers/leave";
    backend.set_reply(Endpoint::fight, moved);
    HttpAgent agent(test_ca_file());
    RankedFight fight{"00000000000000ff-1", "lgduel", 1, 2, 3, 4, 0};
    Result<HttpReply> got = post_fight_report(agent, backend.base(), fight, "secret");
    ASSERT_TRUE(got.has_value()) << got.error();
    // The redirect is handed back as an ordinary reply, for the caller to judge by its status.
    EXPECT_EQ(got->status, 307);
    std::vector<RecordedRequest> requests = backend.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/ranked/fight");
}

TEST(HttpAgent, RefusesAKeyThatWouldBreakItsHeaderLine) {
    SecureBackend backend;
    HttpAgent agent(test_ca_file());
    RankedFight fight{"00000000000000ff-1", "lgduel", 1, 2, 3, 4, 0};
    // The CR LF would end the Authorization line and make the rest a header of its own. The key is
    // refused before anything is sent, so the failure is in the outer result.
    Result<HttpReply> got = post_fight_report(agent, backend.base(), fight, "key\r\nX-Injected: 1");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "bad header: the key holds control characters");
    EXPECT_TRUE(backend.requests().empty());
}

TEST(HttpAgent, PlainHttpReachesOnlyLoopbackBackends) {
    LocalBackend plain(std::nullopt);
    HttpAgent agent(std::nullopt);
    // Host names ignore case, so the mixed spelling must pass as well. Look-alike and distant
    // hosts are refused in the table of failure texts.
    for (std::string host : {"127.0.0.1", "localhost", "LocalHost"}) {
        SCOPED_TRACE(host);
        Result<Key32> key = fetch_backend_key(agent, "http://" + host + ":" + std::to_string(plain.port()));
        ASSERT_TRUE(key.has_value()) << key.error();
        EXPECT_EQ(*key, plain.minter().public_key);
    }
}

// The bytes each endpoint is sent, and nothing beyond the client's own
// headers.
TEST(HttpAgent, RequestsGoOutAsWritten) {
    SecureBackend backend;
    HttpAgent agent(test_ca_file());
    // Trailing slashes and blanks must go before paths are appended: a slash left in place would
    // give "//auth/pubkey", which the path comparison below would catch.
    std::string base = trim_base_url(backend.base() + "/ \t");

    ASSERT_TRUE(fetch_backend_key(agent, base).has_value());
    // The quotes in the name have to be escaped in the JSON. A player without an id is sent as
    // null, and the id 42 as the string "42".
    HeartbeatStatus status{"duel \"room\"", "square", "lgduel", {{std::nullopt, "guest"}, {42, "Ann"}}, true};
    std::string heartbeat = heartbeat_body(status, 27950, 7);
    ASSERT_TRUE(post_heartbeat(agent, base, heartbeat).has_value());
    // Nothing is checked here; the leave message is judged by its record below.
    send_leave(agent, base, 27950);
    // The last field, 3, is sent as "draw". The ids lie above 2^53, where a JSON reader that uses
    // doubles would round them, so they travel as strings.
    RankedFight fight{"00000000000000ff-3", "lgduel", 76561198000000001u, 76561198000000002u, 250, 90, 3};
    ASSERT_TRUE(post_fight_report(agent, base, fight, "the-key").has_value());
    ASSERT_TRUE(get_rating(agent, base, "lgduel", 76561198000000001u).has_value());

    std::vector<RecordedRequest> requests = backend.requests();
    // Ends the test on a wrong count, so the loop below can't index past the five expected rows.
    ASSERT_EQ(requests.size(), 5u);
    // For the authorization, nullopt means that the header must be absent, not empty.
    struct Expected {
        const char* method;
        const char* path;
        std::string body;
        std::optional<std::string> authorization;
    };
    const Expected expected[] = {
        {"GET", "/auth/pubkey", "", std::nullopt},
        {"POST", "/servers/heartbeat",
         R"({"broadcast":7,"map":"square","mode":"lgduel","name":"duel \"room\"","players":[{"name":"guest","steam_id":null},{"name":"Ann","steam_id":"42"}],"port":27950,"public":true})",
         std::nullopt},
        {"POST", "/servers/leave", R"({"port":27950})", std::nullopt},
        {"POST", "/ranked/fight",
         R"({"id":"00000000000000ff-3","mode":"lgduel","a":"76561198000000001","b":"76561198000000002","result":"draw","damage_a":250,"damage_b":90})",
         "Bearer the-key"},
        {"GET", "/ranked/lgduel/76561198000000001", "", std::nullopt},
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        const RecordedRequest& request = requests[i];
        EXPECT_EQ(request.method, expected[i].method);
        EXPECT_EQ(request.path, expected[i].path);
        EXPECT_EQ(request.body, expected[i].body);
        EXPECT_EQ(request.header("Authorization"), expected[i].authorization);
        // With an Expect header the client would hold the body back until the server gave an
        // interim answer.
        EXPECT_EQ(request.header("Expect"), std::nullopt);
        if (request.method == std::string("POST")) {
            EXPECT_EQ(request.header("Content-Type"), "application/json");
            // Counted in bytes of the body: {"port":27950} gives "14".
            EXPECT_EQ(request.header("Content-Length"), std::to_string(expected[i].body.size()));
        } else {
            EXPECT_EQ(request.header("Content-Type"), std::nullopt);
            EXPECT_EQ(request.header("Content-Length"), std::nullopt);
        }
    }
}

// Per-request settings, as the launcher's calls use them.
HttpRequest get_of(std::string url) {
    // Everything but the address keeps its default, so each test below changes just the settings
    // it is about.
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

TEST(HttpAgent, ABodyLimitOfTheRequestRefusesALongerDeclaredLengthBeforeReadingIt) {
    SecureBackend backend;
    HttpAgent agent(test_ca_file());
    EndpointReply thousand;
    thousand.body = std::string(1000, 'a');
    backend.set_path_reply("GET", "/big", thousand);
    HttpRequest request = get_of(backend.base() + "/big");
    // One byte less than the reply has, to test the limit at its edge.
    request.body_limit = 999;
    std::size_t pieces = 0;
    request.on_body_piece = [&](std::string_view) { ++pieces; };
    Result<HttpReply> refused = agent.send(request);
    ASSERT_TRUE(refused.has_value()) << refused.error();
    ASSERT_FALSE(refused->body.has_value());
    EXPECT_EQ(refused->body.error(), "the response body is larger than request limit: 999");
    // No piece was handed over, so the refusal came from the declared length alone.
    EXPECT_EQ(pieces, 0u);

    // Without a declared length the cap holds on what arrives.
    thousand.chunked = true;
    backend.set_path_reply("GET", "/big", thousand);
    // The piece count isn't checked this time, since pieces may arrive before the limit is passed.
    Result<HttpReply> cut = agent.send(request);
    ASSERT_TRUE(cut.has_value()) << cut.error();
    ASSERT_FALSE(cut->body.has_value());
    EXPECT_EQ(cut->body.error(), "the response body is larger than request limit: 999");

    // The limit is inclusive: 1000 bytes pass at 1000 and fail at 999. The reply is still chunked
    // here.
    request.body_limit = 1000;
    Result<HttpReply> exact = agent.send(request);
    ASSERT_TRUE(exact.has_value()) << exact.error();
    EXPECT_EQ(exact->body, std::string(1000, 'a'));
}

TEST(HttpAgent, ATimeLimitOfTheRequestCoversTheWholeExchange) {
    SecureBackend backend;
    EndpointReply slow;
    slow.delay = 3s;
    backend.set_path_reply("GET", "/slow", slow);
    HttpAgent agent(test_ca_file());
    HttpRequest request = get_of(backend.base() + "/slow");
    // Replaces the agent's own limit for this request, with the same error text.
    request.time_limit = 200ms;
    auto started = std::chrono::steady_clock::now();
    Result<HttpReply> reply = agent.send(request);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "timeout: global");
    // Well under the 3 s of the reply, yet with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
}

TEST(HttpAgent, HandsBackBytesUncheckedWhenAskedAndTheContentType) {
    SecureBackend backend;
    EndpointReply odd;
    // In UTF-8 the byte e9 opens a three-byte sequence. Here nothing follows it, so the body is
    // not valid text.
    odd.body = "caf\xe9";
    odd.content_type = "text/plain; charset=latin1";
    backend.set_path_reply("GET", "/odd", odd);
    HttpAgent agent(test_ca_file());
    HttpRequest request = get_of(backend.base() + "/odd");
    Result<HttpReply> text = agent.send(request);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_FALSE(text->body.has_value());
    // The content type is there even though the body failed.
    EXPECT_EQ(text->content_type, "text/plain; charset=latin1");
    // As bytes, the same reply passes unchanged.
    request.body_form = HttpRequest::BodyForm::bytes;
    Result<HttpReply> bytes = agent.send(request);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(bytes->body, std::string("caf\xe9"));
}

// A download is seen piece by piece into one buffer reserved once: for the
// declared length, or the whole limit when none was declared.
TEST(HttpAgent, ABodySinkSeesEveryPieceInOrderIntoOneReservedBuffer) {
    SecureBackend backend;
    std::string archive(3 * 1024 * 1024 + 17, '\0');
    // The values repeat every 251 bytes, a prime, so the pattern doesn't line up with buffers
    // sized in powers of two, and a lost or swapped piece shows.
    for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>(i * 7 % 251);
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "declared");
        EndpointReply reply;
        reply.body = archive;
        reply.chunked = chunked;
        backend.set_path_reply("GET", "/archive", reply);
        HttpAgent agent(test_ca_file());
        HttpRequest request = get_of(backend.base() + "/archive");
        request.body_form = HttpRequest::BodyForm::bytes;
        request.body_limit = 8 * 1024 * 1024;
        std::string seen;
        std::size_t pieces = 0;
        request.on_body_piece = [&](std::string_view piece) {
            seen.append(piece);
            ++pieces;
        };
        Result<HttpReply> got = agent.send(request);
        ASSERT_TRUE(got.has_value()) << got.error();
        ASSERT_TRUE(got->body.has_value()) << got->body.error();
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two strings of 3 MiB each.
        EXPECT_TRUE(*got->body == archive);
        EXPECT_TRUE(seen == archive);
        EXPECT_GT(pieces, 1u);
        // 3145745 when the length was declared, 8388608 when it wasn't. A buffer that grew as
        // pieces came in would not be expected to end on these sizes.
        EXPECT_EQ(got->body->capacity(), chunked ? request.body_limit : archive.size());
    }
}

// Downloads may follow a few redirects, never to plain http (not even on
// this machine, where a first address may be plain) and never more than
// allowed.
TEST(HttpAgent, FollowsOnlyTheAllowedRedirectsAndOnlyToHttps) {
    SecureBackend backend;
    LocalBackend plain(std::nullopt);
    auto moved_to = [](std::string location) {
        EndpointReply reply;
        reply.status = 302;
        reply.location = std::move(location);
        return reply;
    };
    EndpointReply target;
    target.body = "the archive";
    backend.set_path_reply("GET", "/target", target);
    // The plain server has the target too, so a client that did follow would succeed and leave a
    // record there.
    plain.set_path_reply("GET", "/target", target);
    backend.set_path_reply("GET", "/hop3", moved_to(backend.base() + "/target"));
    backend.set_path_reply("GET", "/hop2", moved_to(backend.base() + "/hop3"));
    backend.set_path_reply("GET", "/hop1", moved_to(backend.base() + "/hop2"));
    // The chain runs hop0, hop1, hop2, hop3, target: three redirects from hop1 and four from hop0,
    // one on each side of the limit of 3.
    backend.set_path_reply("GET", "/hop0", moved_to(backend.base() + "/hop1"));
    backend.set_path_reply("GET", "/to-plain", moved_to(plain.base() + "/target"));
    HttpAgent agent(test_ca_file());
    auto fetch = [&](std::string path, int redirects) {
        HttpRequest request = get_of(backend.base() + path);
        request.redirects = redirects;
        return agent.send(request);
    };

    Result<HttpReply> three = fetch("/hop1", 3);
    ASSERT_TRUE(three.has_value()) << three.error();
    EXPECT_EQ(three->status, 200);
    EXPECT_EQ(three->body, std::string("the archive"));

    Result<HttpReply> four = fetch("/hop0", 3);
    // The failure may sit in the outer result or in the body, and either will do. A reply with a
    // good body becomes "a body", which matches no expected text.
    std::string four_failure = four ? (four->body ? std::string("a body") : four->body.error()) : four.error();
    EXPECT_EQ(four_failure, "too many redirects: more than 3");

    backend.clear_requests();
    Result<HttpReply> to_plain = fetch("/to-plain", 3);
    std::string plain_failure =
        to_plain ? (to_plain->body ? std::string("a body") : to_plain->body.error()) : to_plain.error();
    EXPECT_EQ(plain_failure, "redirect refused: only https addresses are followed");
    EXPECT_TRUE(plain.requests().empty());

    // With no redirects allowed the 302 itself is the reply, whereas running past a limit above
    // zero is an error.
    Result<HttpReply> none = fetch("/hop3", 0);
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_EQ(none->status, 302);
}

TEST(HttpAgent, TellsLoopbackAddresses) {
    // Any address that starts with 127 counts, as do localhost and the bracketed IPv6 form; ports
    // and paths don't matter.
    for (const char* url : {"https://127.0.0.1:4433", "http://localhost/x", "https://[::1]:80", "http://127.9.8.7"})
        EXPECT_TRUE(is_loopback_url(url)) << url;
    for (const char* url : {"https://backend.varlo.gg", "ftp://127.0.0.1", "127.0.0.1", "https://127.0.0.1.example.com",
                            "https://10.0.0.1", ""})
        EXPECT_FALSE(is_loopback_url(url)) << url;
}

}  // namespace
}  // namespace varlo::test
