/*
 * Runs the ranked loop on the test's own thread against a scripted inbox, whose times are
 * simulated, so hours of waiting cost nothing. A test first queues requests and changes to the
 * backend's replies at chosen times, then runs the loop until the script ends, and only then
 * drains the two output channels and reads the backend's record. Reports and look-ups go in; HTTP
 * requests, log lines and rating updates come out. The times at which the loop woke show its
 * waiting and its back-off. The last test uses a real thread and channel instead.
 */
#include "server/backend/ranked_thread.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/backend/backend_requests.hpp"
#include "tests/support/backend_fixture.hpp"

namespace varlo::test {
namespace {

using ::testing::ElementsAre;
using Report = RankedRequest::Report;
using Lookup = RankedRequest::Lookup;

// The two ids differ by one and lie above 2^56, where doubles are 16 apart: both would round to
// the same number if they were ever read as floating point.
constexpr std::uint64_t ann = 76561198000000001u;
constexpr std::uint64_t ben = 76561198000000002u;

// The same number gives the same fight each time, so a test can work out the expected id again
// after the run.
RankedFight fight(std::uint64_t number, std::uint8_t result = 0) {
    return RankedFight{ranked_fight_id(0x00c0ffee12345678u, number), "lgduel", ann, ben, 120, 45, result};
}

EndpointReply reply(int status, std::string body = {}) {
    EndpointReply answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

// The body is passed as the line should quote it, which for a long reply is not what the backend
// sent.
std::string reported(std::uint64_t number, std::string_view body) {
    return "ranked: fight " + fight(number).id + " reported: " + std::string(body);
}

const std::string unreachable_503 = "ranked: can't reach the backend (backend error 503); will keep trying";

// The loop's surroundings for one run. Scripted steps hold references to this object, so it has to
// stay in place until the run is over.
struct RankedRun {
    SecureBackend backend;
    HttpAgent agent{test_ca_file()};
    ScriptedInbox<RankedRequest> inbox;
    Channel<std::string> lines;
    Channel<RatingUpdate> updates;

    // Blocks until the script ends, so everything must be queued before this call.
    void run() { run_ranked_thread(inbox, lines, updates, agent); }

    void report_at(std::chrono::nanoseconds when, std::uint64_t number, std::string key = "secret") {
        // The address is read now, when the step is queued, and not when it is delivered. A test
        // that stops the backend first must take the address beforehand and queue its requests
        // itself.
        inbox.send_at(when, Report{backend.base(), fight(number), std::move(key)});
    }
    void lookup_at(std::chrono::nanoseconds when, std::uint64_t steam_id, std::string mode = "lgduel") {
        inbox.send_at(when, Lookup{backend.base(), std::move(mode), steam_id});
    }
    void set_fight_reply_at(std::chrono::nanoseconds when, EndpointReply answer) {
        // Changes the reply while the loop is running, between two of its tries. The answer is
        // captured by value, since the step runs after this call has returned.
        inbox.at(when, [this, answer] { backend.set_reply(Endpoint::fight, answer); });
    }

    // The fight ids the backend was sent, in arrival order.
    std::vector<std::string> reported_ids() const {
        std::vector<std::string> ids;
        for (const RecordedRequest& request : backend.requests_to("/ranked/fight")) {
            // Skips the six characters of "id":" to the start of the value, which then runs to the
            // next quote.
            const std::size_t start = request.body.find(R"("id":")") + 6;
            ids.push_back(request.body.substr(start, request.body.find('"', start) - start));
        }
        return ids;
    }
};

TEST(RankedThread, AReportCarriesItsKeyAndBringsBackBothRatings) {
    RankedRun run;
    const std::string body = R"({"a":{"rating":1234.5,"provisional":false,"peak":2200,"change":12.5},)"
                             R"("b":{"rating":-3,"provisional":true,"peak":2199.9,"change":-3}})";
    run.backend.set_reply(Endpoint::fight, reply(200, body));
    run.report_at(0s, 1, "the-key");
    run.run();

    std::vector<RecordedRequest> requests = run.backend.requests_to("/ranked/fight");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, fight_report_body(fight(1)));
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer the-key");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_THAT(drain(run.lines), ElementsAre(reported(1, body)));
    // Ratings are rounded and kept from going below zero: 1234.5 gives 1235 and -3 gives 0, while
    // the change stays as sent. The second number of a Rating follows the peak: 2200 gives 1, and
    // 2199.9 gives 0.
    EXPECT_THAT(drain(run.updates), ElementsAre(RatingUpdate{12.5, ann, Rating{1235, 1, false}},
                                                RatingUpdate{-3.0, ben, Rating{0, 0, true}}));
}

TEST(RankedThread, RatingsThatCannotBeReadGiveNoUpdateButTheReportCounts) {
    // The updates are those of a single report. A rating of 70000 is capped at 65535, and a
    // missing change stays empty rather than becoming 0.
    struct Case {
        const char* name;
        std::string body;
        std::vector<RatingUpdate> updates;
    };
    const Case cases[] = {
        {"only a", R"({"a":{"rating":70000,"provisional":false,"peak":2500,"change":0}})",
         {RatingUpdate{0.0, ann, Rating{65535, 4, false}}}},
        {"no change", R"({"b":{"rating":1500,"provisional":true}})", {RatingUpdate{std::nullopt, ben, Rating{1500, 0, true}}}},
        {"not an object", R"({"a":7,"b":[]})", {}},
        {"not json", "<html>oops</html>", {}},
        {"trailing text", R"({"a":{"rating":1,"provisional":true}} and more)", {}},
        {"empty", "", {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RankedRun run;
        run.backend.set_reply(Endpoint::fight, reply(200, row.body));
        run.report_at(0s, 1);
        // The second report shows that the first was counted as delivered: had it been kept for a
        // retry, it would block the queue.
        run.report_at(0s, 2);
        run.run();
        EXPECT_THAT(run.reported_ids(), ElementsAre(fight(1).id, fight(2).id));
        std::vector<RatingUpdate> both = row.updates;
        // Both reports get the same reply, so the expected updates come twice.
        both.insert(both.end(), row.updates.begin(), row.updates.end());
        EXPECT_EQ(drain(run.updates), both);
        EXPECT_EQ(drain(run.lines).size(), 2u);
    }
}

TEST(RankedThread, OneLineForAWholeOutageThenEverythingInOrder) {
    RankedRun run;
    run.backend.set_reply(Endpoint::fight, reply(503, "down for maintenance"));
    run.report_at(0s, 1);
    // Arrives during the back-off that began at 0, so it is queued without a try of its own.
    run.report_at(3s, 2);
    run.report_at(5s, 3);
    // Too late for the retry at 10, which still fails; the one at 20 is the first to get through.
    run.set_fight_reply_at(12s, reply(200, "{}"));
    // A second outage, once the queue had drained, gets a line of its own.
    run.set_fight_reply_at(30s, reply(503));
    // Fails at 31 and 41 and succeeds at 51, since the reply changes at 45.
    run.report_at(31s, 4);
    run.set_fight_reply_at(45s, reply(200, "{}"));
    // Keeps the script going past 51. If it ended earlier, the queue would be dropped with report
    // 4 still in it.
    run.inbox.at(60s, [] {});
    run.run();

    // Tried at 0 and again at 10, in vain; at 20 all three go, in order.
    EXPECT_THAT(run.reported_ids(), ElementsAre(fight(1).id, fight(1).id, fight(1).id, fight(2).id, fight(3).id,
                                                fight(4).id, fight(4).id, fight(4).id));
    EXPECT_THAT(drain(run.lines), ElementsAre(unreachable_503, reported(1, "{}"), reported(2, "{}"), reported(3, "{}"),
                                              unreachable_503, reported(4, "{}")));
    // Requests during the back-off were only queued.
    EXPECT_THAT(run.inbox.resumed_at(), ElementsAre(0, 3, 5, 10, 20, 31, 41, 51));
}

TEST(RankedThread, AnUnreachableBackendIsNamedWithTheClientsText) {
    RankedRun run;
    const std::string base = run.backend.base();
    run.backend.stop();
    // Queued by hand with the saved address, because the backend is already stopped.
    run.inbox.send_at(0s, Report{base, fight(1), "k"});
    run.inbox.send_at(1s, Lookup{base, "lgduel", ann});
    // Leaves time for the retries at 10 and 20, which must not repeat the line.
    run.inbox.at(25s, [] {});
    run.run();
    EXPECT_THAT(drain(run.lines),
                ElementsAre("ranked: can't reach the backend (connection failed); will keep trying"));
    EXPECT_TRUE(drain(run.updates).empty());
}

TEST(RankedThread, ARefusedReportIsSaidOnceAndDroppedAndTheNextGoesAtOnce) {
    RankedRun run;
    // The line break is followed by text that looks like a log line of the loop. Escaped as \x0a
    // it stays inside the refusal and can't pass for a line of its own.
    run.backend.set_reply(Endpoint::fight, reply(401, "bad key\nranked: fight x reported: {}"));
    run.report_at(0s, 1);
    run.report_at(0s, 2);
    // By now both earlier reports must have had their 401. Had the second waited out a back-off,
    // it would have met this 200 instead.
    run.set_fight_reply_at(1s, reply(200, "{}"));
    run.report_at(2s, 3);
    // Gives a wrongly kept report time to be sent again, which would show in the ids.
    run.inbox.at(30s, [] {});
    run.run();
    EXPECT_THAT(run.reported_ids(), ElementsAre(fight(1).id, fight(2).id, fight(3).id));
    EXPECT_THAT(drain(run.lines), ElementsAre("ranked: fight " + fight(1).id +
                                                  " refused (401): bad key\\x0aranked: fight x reported: {}",
                                              "ranked: fight " + fight(2).id +
                                                  " refused (401): bad key\\x0aranked: fight x reported: {}",
                                              reported(3, "{}")));
    EXPECT_TRUE(drain(run.updates).empty());
}

TEST(RankedThread, ALongReplyIsQuotedInPart) {
    RankedRun run;
    run.backend.set_reply(Endpoint::fight, reply(200, std::string(1000, 'x')));
    run.report_at(0s, 1);
    run.run();
    // The quote stops after 300 characters and is marked with dots. The reply isn't JSON either,
    // yet the report counts.
    EXPECT_THAT(drain(run.lines), ElementsAre(reported(1, std::string(300, 'x') + "...")));
}

TEST(RankedThread, LookupsAskByModeAndSteamIdAndRefusalsSayNothing) {
    RankedRun run;
    run.lookup_at(0s, ann);
    // Each change of the reply falls between two look-ups, so the first gets the default rating,
    // the second a 404 and the third the rating of 2401.
    run.inbox.at(1s, [&] { run.backend.set_reply(Endpoint::rating, reply(404, "no such player")); });
    run.lookup_at(2s, ben);
    run.inbox.at(3s, [&] {
        run.backend.set_reply(Endpoint::rating,
                              reply(200, R"({"rating":2401,"provisional":false,"peak":2400,"change":9})"));
    });
    run.lookup_at(4s, ben, "practice");
    run.run();

    std::vector<RecordedRequest> requests = run.backend.requests();
    // The refused look-up was sent once and not repeated; it leaves neither an update nor a line.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/ranked/lgduel/76561198000000001");
    EXPECT_EQ(requests[1].path, "/ranked/lgduel/76561198000000002");
    EXPECT_EQ(requests[2].path, "/ranked/practice/76561198000000002");
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    // A look-up never carries a change, even when the reply has one.
    EXPECT_THAT(drain(run.updates), ElementsAre(RatingUpdate{std::nullopt, ann, Rating{1500, 0, true}},
                                                RatingUpdate{std::nullopt, ben, Rating{2401, 3, false}}));
    EXPECT_TRUE(drain(run.lines).empty());
}

TEST(RankedThread, ALookupHeldBackByAnOutageWaitsLikeAReport) {
    RankedRun run;
    run.backend.set_reply(Endpoint::rating, reply(500));
    run.lookup_at(0s, ann);
    // The fight endpoint works all along, but both kinds share one queue, so the report waits
    // behind the look-up until the retry at 10.
    run.report_at(1s, 1);
    run.inbox.at(5s, [&] { run.backend.reset_reply(Endpoint::rating); });
    run.inbox.at(30s, [] {});
    run.run();
    std::vector<std::string> paths;
    for (const RecordedRequest& request : run.backend.requests()) paths.push_back(request.path);
    // The look-up goes twice and the report once, after it: order is kept across the two kinds.
    EXPECT_THAT(paths, ElementsAre("/ranked/lgduel/76561198000000001", "/ranked/lgduel/76561198000000001",
                                   "/ranked/fight"));
    EXPECT_THAT(drain(run.lines),
                ElementsAre("ranked: can't reach the backend (backend error 500); will keep trying",
                            reported(1, R"({"a":{"rating":1500,"provisional":true,"peak":1500,"change":0},)"
                                        R"("b":{"rating":1500,"provisional":true,"peak":1500,"change":0}})")));
}

TEST(RankedThread, TheThousandAndFirstRequestPushesOutTheOldest) {
    // Plain http on loopback: a thousand handshakes would only slow the test.
    LocalBackend backend(std::nullopt);
    // Set up by hand, since RankedRun always brings the HTTPS backend.
    HttpAgent agent(std::nullopt);
    ScriptedInbox<RankedRequest> inbox;
    Channel<std::string> lines;
    Channel<RatingUpdate> updates;
    backend.set_reply(Endpoint::rating, reply(503));
    // All 1001 arrive at the same moment. The first is tried and fails, the others queue up during
    // its back-off, and the last finds the queue full.
    for (std::uint64_t id = 1; id <= max_ranked_queue + 1; ++id) inbox.send_at(1s, Lookup{backend.base(), "lgduel", id});
    // A 404 is final and causes no back-off, so the retry at 11 empties the whole queue in one go.
    inbox.at(2s, [&] { backend.set_reply(Endpoint::rating, reply(404)); });
    inbox.at(20s, [] {});
    run_ranked_thread(inbox, lines, updates, agent);

    std::vector<std::string> paths;
    for (const RecordedRequest& request : backend.requests()) paths.push_back(request.path);
    // Number 1 was tried first and failed; by the retry it had been pushed out.
    ASSERT_EQ(paths.size(), 1u + max_ranked_queue);
    EXPECT_EQ(paths[0], "/ranked/lgduel/1");
    EXPECT_EQ(paths[1], "/ranked/lgduel/2");
    EXPECT_EQ(paths.back(), "/ranked/lgduel/1001");
    EXPECT_THAT(drain(lines), ElementsAre("ranked: can't reach the backend (backend error 503); will keep trying"));
}

TEST(RankedThread, TheQueueIsDroppedWhenTheChannelCloses) {
    RankedRun run;
    // A 502 starts a back-off just as 503 and 500 do in the tests above.
    run.backend.set_reply(Endpoint::fight, reply(502));
    run.report_at(0s, 1);
    run.report_at(1s, 2);
    run.run();  // the script ends during the back-off
    EXPECT_THAT(run.reported_ids(), ElementsAre(fight(1).id));
    // No wake-up at 10: the end of the script cuts the back-off short and no last try is made for
    // either report.
    EXPECT_THAT(run.inbox.resumed_at(), ElementsAre(0, 1));
}

TEST(RankedThread, IdleItWaitsAnHourAtATime) {
    RankedRun run;
    // One second after the second wake-up, so the third wait is cut off by the end of the script.
    run.inbox.at(2h + 1s, [] {});
    run.run();
    EXPECT_THAT(run.inbox.resumed_at(), ElementsAre(3600, 7200));
    // Waking up with an empty queue sends nothing.
    EXPECT_TRUE(run.backend.requests().empty());
}

TEST(RankedThread, RunsOnAThreadOfItsOwnUntilItsChannelCloses) {
    Channel<RankedRequest> requests;
    Channel<std::string> lines;
    Channel<RatingUpdate> updates;
    // The channels are declared first and the thread is joined before they go, so they outlive its
    // use of them.
    Result<std::thread> thread = start_ranked_thread(requests, lines, updates);
    ASSERT_TRUE(thread) << thread.error();
    // Must come before the join: closing the channel is what ends the thread.
    requests.close();
    thread->join();
    EXPECT_TRUE(drain(lines).empty());
}

}  // namespace
}  // namespace varlo::test
