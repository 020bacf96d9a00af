/*
 * Checks how the server fetches the backend's public key, keeps it in a slot and reports changes
 * on the console. One test drives a single attempt through settle_key_attempt. Most of the others
 * run the whole loop on the test's own thread against a local HTTPS backend, where a scripted
 * inbox supplies both the addresses and the passing of time. What the loop did is then read back
 * from the printed lines, the slot and the backend's recorded requests. The last test starts the
 * real thread and uses the fetched key to check a ticket.
 */
#include "server/backend/backend_key_thread.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/crypto.hpp"
#include "net/sign_in_ticket.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace varlo::test {
namespace {

using ::testing::ElementsAre;

const std::string ready = "sign-in checks ready";

// Has to match the thread's wording character for character, because the tests compare whole
// lines; the reason in brackets is the part that varies.
std::string failed(std::string_view why) {
    return "sign-in checks: can't get the backend's key (" + std::string(why) + "); will keep trying";
}

Key32 key_of(std::uint8_t byte) {
    Key32 key{};
    key.fill(byte);
    return key;
}

TEST(BackendKeyState, EachAttemptMovesTheReportState) {
    struct Case {
        KeyReport before;
        bool succeeds;
        std::optional<std::string> line;
        KeyReport after;
        std::chrono::seconds wait;
    };
    // A line appears when the outcome differs from what was last announced, so ready after ready
    // and failure after failure print nothing. The wait follows from the outcome alone: 600 s
    // after a success, 30 s after a failure.
    const Case cases[] = {
        {KeyReport::unannounced, true, ready, KeyReport::ready_announced, 600s},
        {KeyReport::unannounced, false, failed("connection failed"), KeyReport::failure_announced, 30s},
        {KeyReport::ready_announced, true, std::nullopt, KeyReport::ready_announced, 600s},
        {KeyReport::ready_announced, false, failed("connection failed"), KeyReport::failure_announced, 30s},
        {KeyReport::failure_announced, true, ready, KeyReport::ready_announced, 600s},
        {KeyReport::failure_announced, false, std::nullopt, KeyReport::failure_announced, 30s},
    };
    for (const Case& row : cases) {
        // Doubling the state leaves room for the success bit, so two rows with a different state
        // or outcome get different numbers in a failure message.
        SCOPED_TRACE(static_cast<int>(row.before) * 2 + row.succeeds);
        BackendKeySlot slot;
        // The slot starts with key 1 and a success brings key 2, so the last check can tell a
        // replaced key from a kept one.
        slot.store(key_of(1));
        KeyReport report = row.before;
        Result<Key32> outcome = row.succeeds ? Result<Key32>(key_of(2)) : failure("connection failed");
        KeyAttemptEnd end = settle_key_attempt(report, outcome, slot, BackendKeyTimings{});
        EXPECT_EQ(end.line, row.line);
        EXPECT_EQ(report, row.after);
        EXPECT_EQ(end.wait, row.wait);
        // A failure never takes the earlier key away.
        EXPECT_EQ(slot.copy(), row.succeeds ? key_of(2) : key_of(1));
    }
}

EndpointReply status_reply(int status) {
    EndpointReply reply;
    reply.status = status;
    return reply;
}

// run() works on the calling thread and returns once the script is used up, so a test can read
// lines, slot and requests afterwards without waiting for anything.
struct KeyRun {
    SecureBackend backend;
    HttpAgent agent{test_ca_file()};
    ScriptedInbox<std::string> inbox;
    Channel<std::string> lines;
    BackendKeySlot slot;

    void run() { run_backend_key_thread(inbox, lines, slot, agent); }
};

TEST(BackendKeyThread, OneLinePerOutageThenReadyWithinThirtySeconds) {
    KeyRun run;
    run.backend.set_reply(Endpoint::pubkey, status_reply(503));
    run.inbox.send_at(0s, run.backend.base());
    run.inbox.at(100s, [&] { run.backend.reset_reply(Endpoint::pubkey); });
    // An empty step just moves the end of the script. The loop goes on until 2000 s, which is
    // after the fetch at 1920 s and before the one due at 2520 s.
    run.inbox.at(2000s, [] {});
    run.run();

    EXPECT_THAT(drain(run.lines), ElementsAre(failed("http status: 503"), ready));
    // Retries every 30 s through the outage, then a fetch every 600 s.
    EXPECT_THAT(run.inbox.resumed_at(), ElementsAre(0, 30, 60, 90, 120, 720, 1320, 1920));
    // One request for each of the eight times the loop resumed. The 503 replies at 0, 30, 60 and
    // 90 s share a single failure line.
    EXPECT_EQ(run.backend.requests_to("/auth/pubkey").size(), 8u);
    EXPECT_EQ(run.slot.copy(), run.backend.minter().public_key);
}

TEST(BackendKeyThread, WithoutAnAddressItNeverAsks) {
    KeyRun run;
    run.inbox.at(5h, [] {});
    run.run();
    EXPECT_TRUE(run.backend.requests().empty());
    EXPECT_TRUE(drain(run.lines).empty());
    EXPECT_EQ(run.slot.copy(), std::nullopt);
}

TEST(BackendKeyThread, ANewAddressStartsOverAtOnce) {
    KeyRun run;
    std::string port = std::to_string(run.backend.port());
    run.backend.set_reply(Endpoint::pubkey, status_reply(500));
    run.inbox.send_at(0s, "https://127.0.0.1:" + port);
    // While down, a new address prints the failure line again.
    run.inbox.send_at(10s, "https://localhost:" + port);
    run.inbox.at(50s, [&] { run.backend.reset_reply(Endpoint::pubkey); });
    // While up, a new address announces readiness again.
    run.inbox.send_at(100s, "https://127.0.0.1:" + port);
    run.inbox.at(200s, [] {});
    run.run();

    EXPECT_THAT(drain(run.lines),
                ElementsAre(failed("http status: 500"), failed("http status: 500"), ready, ready));
    // Attempts fail at 0 s, at 10 s for the new address and at 40 s. The reply is good again from
    // 50 s, so the retry at 70 s succeeds, and the address sent at 100 s is asked at once instead
    // of at 670 s.
    EXPECT_THAT(run.inbox.resumed_at(), ElementsAre(0, 10, 40, 70, 100));
    std::vector<std::string> hosts;
    // Both names lead to the same backend, so the Host header is what shows which address a
    // request was meant for.
    for (const RecordedRequest& request : run.backend.requests()) hosts.push_back(*request.header("Host"));
    EXPECT_THAT(hosts, ElementsAre("127.0.0.1:" + port, "localhost:" + port, "localhost:" + port,
                                   "localhost:" + port, "127.0.0.1:" + port));
}

TEST(BackendKeyThread, QueuedAddressesAreTakenOnePerAttempt) {
    KeyRun run;
    std::string port = std::to_string(run.backend.port());
    // Sending both in one step puts them in the queue before the loop resumes. A loop that skipped
    // to the newest address would make one request instead of two.
    run.inbox.at(0s, [&] {
        run.inbox.channel.send("https://localhost:" + port);
        run.inbox.channel.send("https://127.0.0.1:" + port);
    });
    // Ends the run long before the next regular fetch at 600 s, so the two requests can only come
    // from the two addresses.
    run.inbox.at(1s, [] {});
    run.run();
    std::vector<RecordedRequest> requests = run.backend.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Host"), "localhost:" + port);
    EXPECT_EQ(requests[1].header("Host"), "127.0.0.1:" + port);
    EXPECT_THAT(drain(run.lines), ElementsAre(ready, ready));
}

TEST(BackendKeyThread, AReplyThatIsNoKeyKeepsTheEarlierKey) {
    KeyRun run;
    run.inbox.send_at(0s, run.backend.base());
    EndpointReply not_a_point;
    // This has the right length of 64 hex digits but decodes to no curve point, so a check of
    // length and digits alone would let it through.
    not_a_point.body = "02" + std::string(62, '0');
    run.inbox.at(1s, [&] { run.backend.set_reply(Endpoint::pubkey, not_a_point); });
    run.inbox.at(700s, [] {});
    run.run();
    EXPECT_THAT(drain(run.lines), ElementsAre(ready, failed("not a key")));
    // The bad reply is in place from 1 s but is first met by the regular fetch at 600 s. Retries
    // then follow every 30 s until the script ends at 700 s.
    EXPECT_THAT(run.inbox.resumed_at(), ElementsAre(0, 600, 630, 660, 690));
    EXPECT_EQ(run.slot.copy(), run.backend.minter().public_key);
}

TEST(BackendKeyThread, FailureTextOfAnUnreachableBackend) {
    KeyRun run;
    std::string base = run.backend.base();
    run.backend.stop();
    run.inbox.send_at(0s, base);
    run.inbox.at(100s, [] {});
    run.run();
    // Attempts at 0, 30, 60 and 90 s all fail in the same way and give one line.
    EXPECT_THAT(drain(run.lines), ElementsAre(failed("connection failed")));
}

// The real thread on the real clock, with short waits: the key it fetches
// checks tickets the backend signed.
TEST(BackendKeyThread, StartedThreadFetchesTheKeyThatSignsTickets) {
    SecureBackend backend;
    backend.set_reply(Endpoint::pubkey, status_reply(503));
    testing::ScopedEnv env;
    // The started thread is handed no HttpAgent, so the test CA has to reach it through the
    // environment, which must be set before the start.
    env.set(backend_ca_file_variable, test_ca_file());
    Channel<std::string> addresses;
    Channel<std::string> lines;
    auto slot = std::make_shared<BackendKeySlot>();
    // Waits 10 s after a success and 20 ms after a failure. The short failure wait is what lets
    // three requests arrive within the 5 s allowed below.
    Result<std::thread> thread = start_backend_key_thread(addresses, lines, slot, {10s, 20ms});
    ASSERT_TRUE(thread.has_value()) << thread.error();

    addresses.send(backend.base());
    ASSERT_TRUE(backend.wait_for_requests(3, 5s));
    backend.reset_reply(Endpoint::pubkey);
    std::vector<std::string> got;
    // One deadline covers both lines. If it passes first, got stays short and the comparison below
    // fails instead of the test hanging.
    for (auto until = std::chrono::steady_clock::now() + 5s; got.size() < 2 && std::chrono::steady_clock::now() < until;) {
        Waited<std::string> line = lines.receive_until(until);
        if (std::string* text = std::get_if<0>(&line)) got.push_back(*text);
    }
    EXPECT_THAT(got, ElementsAre(failed("http status: 503"), ready));
    // Closing the channel is what ends the loop. A join before it would wait for a thread that is
    // itself still waiting for addresses.
    addresses.close();
    thread->join();

    std::optional<Key32> key = slot->copy();
    ASSERT_TRUE(key.has_value());
    Key32 connection = generate_keypair().public_key;
    auto now = std::chrono::system_clock::now();
    // The ticket is bound to this connection's key and runs out 60 s after now. The same now goes
    // to check_ticket, so a slow test run cannot make the ticket expire.
    std::string ticket = backend.minter().ticket(connection, 76561198000000001u, "Ann", unix_time_secs(now) + 60);
    TicketResult checked = check_ticket(ticket, connection, key, now);
    EXPECT_TRUE(checked.signed_in) << checked.refusal;
    EXPECT_EQ(checked.steam_id, 76561198000000001u);
}

}  // namespace
}  // namespace varlo::test
