/*
 * Checks the loop that keeps the server listed with a master: it sends heartbeats, passes the
 * answers on as events and says goodbye with a leave request. Commands come in through a scripted
 * inbox that also plays the clock, the body is built from a shared status, and results leave
 * through the event channel. Most tests run the loop on their own thread and afterwards compare
 * the events, the recorded requests and the times at which waits ended. The last one starts the
 * real thread with a short interval.
 */
#include "server/backend/heartbeat_thread.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/backend/backend_requests.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace varlo::test {
namespace {

using ::testing::ElementsAre;
using Master = HeartbeatCommand::Master;
using Log = MasterEvent::Log;

// One request as the backend saw it: path, host and (for leaves) body.
struct Seen {
    std::string path;
    std::string host;
    // Left empty for heartbeats, so that the comparison of request order does not depend on their
    // long bodies.
    std::string body;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// Adds the prefix the thread puts before its log texts, so the tests can state just the part that
// differs.
MasterEvent line(std::string text) { return Log{"master server: " + std::move(text)}; }

EndpointReply answer(std::string body, int status = 200) {
    EndpointReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

HeartbeatStatus public_status() {
    return HeartbeatStatus{"varlo duel", "square", "lgduel", {{76561198000000001u, "Ann"}}, true};
}

// The status is filled in before run() starts, because the first heartbeat already reads it. run()
// blocks until the script ends or a Stop arrives, and the scripted steps are the place to change
// replies or status midway.
struct HeartbeatRun {
    SecureBackend backend;
    HttpAgent agent{test_ca_file()};
    ScriptedInbox<HeartbeatCommand> inbox;
    Channel<MasterEvent> events;
    SharedHeartbeatStatus status;

    HeartbeatRun() { status.replace(public_status()); }

    void run() { run_heartbeat_thread(inbox, events, status, agent); }
    void master_at(std::chrono::seconds when, std::uint16_t port = 27950) {
        inbox.send_at(when, Master{backend.base(), port});
    }
    std::vector<RecordedRequest> heartbeats() const { return backend.requests_to("/servers/heartbeat"); }
    std::vector<RecordedRequest> leaves() const { return backend.requests_to("/servers/leave"); }
};

TEST(HeartbeatThread, WithoutAMasterItSendsAndSaysNothing) {
    HeartbeatRun run;
    run.inbox.send_at(10s, HeartbeatCommand::Wake{});
    run.inbox.at(3h, [] {});
    run.run();
    EXPECT_TRUE(run.backend.requests().empty());
    EXPECT_TRUE(drain(run.events).empty());
    // It waits an hour at a time, a Wake changes nothing.
    EXPECT_THAT(run.inbox.resumed_at(), ElementsAre(10, 3610, 7210));
}

TEST(HeartbeatThread, EveryMinuteFromTheStartOfTheLastOneAndAtOnceOnWake) {
    HeartbeatRun run;
    run.master_at(5s);
    run.inbox.send_at(95s, HeartbeatCommand::Wake{});
    run.inbox.at(250s, [] {});
    run.run();
    std::vector<double> heartbeat_times;
    // A command makes the heartbeat due at once, but the loop first waits again, and that wait
    // times out immediately. Counting the timed-out waits therefore gives one time per heartbeat
    // and leaves out the returns caused by commands. After the Wake at 95 s the minute is counted
    // from there: 155, then 215.
    for (const auto& wait : run.inbox.waits)
        if (wait.timed_out) heartbeat_times.push_back(ScriptedInbox<HeartbeatCommand>::seconds_since_start(wait.returned));
    EXPECT_THAT(heartbeat_times, ElementsAre(5, 65, 95, 155, 215));
    EXPECT_EQ(run.heartbeats().size(), 5u);
    // The run ends with the channel closed: the master hears that the server left.
    ASSERT_EQ(run.leaves().size(), 1u);
    EXPECT_EQ(run.leaves()[0].body, R"({"port":27950})");
    // One line for five heartbeats with the same outcome.
    EXPECT_THAT(drain(run.events),
                ElementsAre(line("listed in the server browser"), MasterEvent::Official{false},
                            MasterEvent::Official{false}, MasterEvent::Official{false}, MasterEvent::Official{false},
                            MasterEvent::Official{false}));
}

TEST(HeartbeatThread, TheBodyCarriesTheStatusPortAndHighestBroadcast) {
    HeartbeatRun run;
    // The highest id, 5, comes first, so taking the last id of the list instead of the highest
    // would send 3 next time.
    run.backend.set_reply(Endpoint::heartbeat, answer(R"({"broadcasts":[{"id":5,"text":"a"},{"id":3,"text":"b"}]})"));
    run.master_at(0s, 27961);
    run.inbox.at(30s, [&] {
        run.backend.set_reply(Endpoint::heartbeat, answer(R"({"broadcasts":[{"id":2,"text":"c"}]})"));
    });
    // Changes the status while the loop is waiting. The heartbeat at 120 s must pick it up, which
    // shows that the status is read anew and not kept from the start.
    run.inbox.at(100s, [&] {
        HeartbeatStatus quiet = public_status();
        quiet.players.push_back({std::nullopt, "guest"});
        quiet.is_public = false;
        run.status.replace(quiet);
        run.backend.set_reply(Endpoint::heartbeat, answer(R"({"broadcasts":[{"id":-1,"text":"d"}]})"));
    });
    run.inbox.at(150s, [] {});
    run.run();
    std::vector<RecordedRequest> heartbeats = run.heartbeats();
    ASSERT_EQ(heartbeats.size(), 3u);
    EXPECT_EQ(heartbeats[0].body, heartbeat_body(public_status(), 27961, 0));
    // Never lower, also after an answer with smaller ids.
    EXPECT_EQ(heartbeats[1].body, heartbeat_body(public_status(), 27961, 5));
    HeartbeatStatus quiet = public_status();
    quiet.players.push_back({std::nullopt, "guest"});
    quiet.is_public = false;
    // The answer with id 2 came at 60 s and did not lower the number. The id -1 comes with this
    // third answer, and the run ends at 150 s before it could be sent back.
    EXPECT_EQ(heartbeats[2].body, heartbeat_body(quiet, 27961, 5));
    ASSERT_EQ(run.leaves().size(), 1u);
    EXPECT_EQ(run.leaves()[0].body, R"({"port":27961})");

    std::vector<MasterEvent> events = drain(run.events);
    std::vector<MasterEvent> broadcasts;
    for (const MasterEvent& event : events)
        if (std::holds_alternative<MasterEvent::Broadcast>(event.value)) broadcasts.push_back(event);
    // The texts are passed on whatever their id: "c" has id 2, below the 5 already seen, and still
    // arrives.
    EXPECT_THAT(broadcasts, ElementsAre(MasterEvent::Broadcast{"a"}, MasterEvent::Broadcast{"b"},
                                        MasterEvent::Broadcast{"c"}, MasterEvent::Broadcast{"d"}));
}

TEST(HeartbeatThread, UnsignedComparisonOfBroadcastIds) {
    HeartbeatRun run;
    // Ids are signed in the answer but compared as unsigned, so -1 becomes 18446744073709551615
    // and beats 4.
    run.backend.set_reply(Endpoint::heartbeat, answer(R"({"broadcasts":[{"id":-1,"text":"d"},{"id":4,"text":"e"}]})"));
    run.master_at(0s);
    run.inbox.at(70s, [] {});
    run.run();
    std::vector<RecordedRequest> heartbeats = run.heartbeats();
    ASSERT_EQ(heartbeats.size(), 2u);
    EXPECT_EQ(heartbeats[1].body, heartbeat_body(public_status(), 27950, 18446744073709551615u));
}

TEST(HeartbeatThread, AnswersPassOnOfficialBroadcastsAndUsableBans) {
    HeartbeatRun run;
    // Two of the four bans are dropped because their ids are not plain numbers: "76561198x" has a
    // letter at its end and " 5" a space in front. "+7" is read as 7. The events keep a fixed
    // order of log line, official flag, broadcasts and bans, and the broadcast keeps its raw
    // newline.
    run.backend.set_reply(Endpoint::heartbeat, answer(R"({"official":true,
        "broadcasts":[{"id":1,"text":"maintenance\nsoon"}],
        "bans":[{"steam_id":"76561198x","reason":"cheat"},
                {"steam_id":"76561198000000001","reason":"cheat","ends":1700000000},
                {"steam_id":" 5","reason":"r"},
                {"steam_id":"+7","reason":"spam","ends":null}]})"));
    run.master_at(0s);
    run.inbox.at(1s, [] {});
    run.run();
    EXPECT_THAT(drain(run.events),
                ElementsAre(line("listed in the server browser (official)"), MasterEvent::Official{true},
                            MasterEvent::Broadcast{"maintenance\nsoon"},
                            MasterEvent::Ban{76561198000000001u, "cheat", 1700000000},
                            MasterEvent::Ban{7, "spam", std::nullopt}));
}

TEST(HeartbeatThread, ListingLines) {
    // The repeated key makes the answer unreadable, although both values agree.
    const std::string unreadable = R"({"official":true,"official":true})";
    struct Case {
        const char* name;
        bool is_public;
        EndpointReply reply;
        std::vector<MasterEvent> events;
    };
    // A 200 counts as reached even when its body cannot be read: the listing line is printed,
    // without "official" and without an Official event. Another status, such as the redirect 301,
    // counts as a refusal, and its body goes into the line escaped and cut to 300 characters.
    const Case cases[] = {
        {"public", true, answer("{}"), {line("listed in the server browser"), MasterEvent::Official{false}}},
        {"public official", true, answer(R"({"official":true})"),
         {line("listed in the server browser (official)"), MasterEvent::Official{true}}},
        {"not public", false, answer("{}"),
         {line("reporting to the backend, not listed (sv_public 0)"), MasterEvent::Official{false}}},
        {"not public official", false, answer(R"({"official":true})"),
         {line("reporting to the backend, not listed (sv_public 0, official)"), MasterEvent::Official{true}}},
        {"unreadable answer", true, answer(unreadable), {line("listed in the server browser")}},
        {"not json", false, answer("<html>"), {line("reporting to the backend, not listed (sv_public 0)")}},
        {"refused", true, answer("server key revoked", 403), {line("not listed (403): server key revoked")}},
        {"redirected", true, answer("", 301), {line("not listed (301): ")}},
        {"refused with a forged line", true, answer("no\nmaster server: listed in the server browser", 400),
         {line("not listed (400): no\\x0amaster server: listed in the server browser")}},
        {"refused at length", true, answer(std::string(5000, 'w'), 500),
         {line("not listed (500): " + std::string(300, 'w') + "...")}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row needs a new run, because the loop prints a line only when the outcome changes
        // and earlier events would mix with the new ones.
        HeartbeatRun run;
        HeartbeatStatus status = public_status();
        status.is_public = row.is_public;
        run.status.replace(status);
        run.backend.set_reply(Endpoint::heartbeat, row.reply);
        run.master_at(0s);
        // Stops before the second heartbeat at 60 s. The leave request at the end adds no event,
        // so the expected lists hold the results of one heartbeat.
        run.inbox.at(1s, [] {});
        run.run();
        EXPECT_EQ(drain(run.events), row.events);
    }
}

TEST(HeartbeatThread, AnUnreachableMasterGivesOneLinePerChangeOfError) {
    HeartbeatRun run;
    std::string base = run.backend.base();
    run.backend.stop();
    run.inbox.send_at(0s, Master{base, 27950});
    // Names under .invalid are reserved and never resolve, which gives a second kind of error
    // without relying on a real host.
    run.inbox.send_at(200s, Master{"https://nowhere.invalid", 27950});
    run.inbox.at(300s, [] {});
    run.run();
    EXPECT_THAT(drain(run.events),
                ElementsAre(line("can't reach " + base + " (connection failed); will keep trying"),
                            line("can't reach https://nowhere.invalid (host not found); will keep trying")));
    // Each new master shows up twice, at 0 and at 200 s: once for the command and once for the
    // heartbeat that is due at once. The six failed heartbeats give two lines, one for each
    // address and error.
    EXPECT_THAT(run.inbox.resumed_at(), ElementsAre(0, 0, 60, 120, 180, 200, 200, 260));
}

TEST(HeartbeatThread, ANewMasterHearsFirstThatTheServerLeftTheOldOne) {
    HeartbeatRun run;
    std::string port = std::to_string(run.backend.port());
    std::string old_base = "https://127.0.0.1:" + port;
    std::string new_base = "https://localhost:" + port;
    // The ports differ so that the leave requests show which one they carry: the old master must
    // hear 1111, the port it was told, and not the new 2222.
    run.inbox.send_at(0s, Master{old_base, 1111});
    run.inbox.send_at(30s, Master{new_base, 2222});
    // The same address again still prints its line anew.
    run.inbox.send_at(40s, Master{new_base, 2222});
    // No address means no master: the loop sends the leave request and falls silent. The Wake at
    // 60 s sends nothing, and no further leave follows when the script ends.
    run.inbox.send_at(50s, Master{std::nullopt, 2222});
    run.inbox.send_at(60s, HeartbeatCommand::Wake{});
    run.inbox.at(4000s, [] {});
    run.run();

    std::vector<Seen> seen;
    for (const RecordedRequest& request : run.backend.requests())
        seen.push_back({request.path, *request.header("Host"), request.path == "/servers/leave" ? request.body : ""});
    // Both names reach the same backend, so its record gives the order across masters. A leave
    // goes out before the first heartbeat to the next one, even when the address stays the same.
    EXPECT_THAT(seen, ElementsAre(Seen{"/servers/heartbeat", "127.0.0.1:" + port, ""},
                                  Seen{"/servers/leave", "127.0.0.1:" + port, R"({"port":1111})"},
                                  Seen{"/servers/heartbeat", "localhost:" + port, ""},
                                  Seen{"/servers/leave", "localhost:" + port, R"({"port":2222})"},
                                  Seen{"/servers/heartbeat", "localhost:" + port, ""},
                                  Seen{"/servers/leave", "localhost:" + port, R"({"port":2222})"}));
    std::vector<MasterEvent> logs;
    for (const MasterEvent& event : drain(run.events))
        if (std::holds_alternative<Log>(event.value)) logs.push_back(event);
    // One line for each of the three Master commands with an address; switching the master off
    // prints none.
    EXPECT_THAT(logs, ElementsAre(line("listed in the server browser"), line("listed in the server browser"),
                                  line("listed in the server browser")));
}

TEST(HeartbeatThread, StopLeavesTheListAndEnds) {
    HeartbeatRun run;
    run.master_at(0s);
    run.inbox.send_at(10s, HeartbeatCommand::Stop{});
    run.inbox.send_at(20s, HeartbeatCommand::Wake{});  // never read
    run.run();
    EXPECT_EQ(run.heartbeats().size(), 1u);
    EXPECT_EQ(run.leaves().size(), 1u);
    // The two entries at 0 are the command and the heartbeat it made due; the third is the Stop,
    // after which the loop waits no more.
    EXPECT_THAT(run.inbox.resumed_at(), ElementsAre(0, 0, 10));
}

// The real thread on the real clock with a short interval.
TEST(HeartbeatThread, StartedThreadHeartbeatsAndLeavesAtStop) {
    SecureBackend backend;
    testing::ScopedEnv env;
    // The thread gets no HttpAgent from the test, so it has to find the test CA through this
    // variable, set before the start.
    env.set(backend_ca_file_variable, test_ca_file());
    Channel<HeartbeatCommand> commands;
    Channel<MasterEvent> events;
    auto status = std::make_shared<SharedHeartbeatStatus>();
    status->replace(public_status());
    // A heartbeat every 50 ms, and waits of an hour while there is no master. The short interval
    // is what brings three requests within 5 s.
    Result<std::thread> thread = start_heartbeat_thread(commands, events, status, {50ms, 3600s});
    ASSERT_TRUE(thread.has_value()) << thread.error();

    commands.send(Master{backend.base(), 27950});
    ASSERT_TRUE(backend.wait_for_requests(3, 5s));
    commands.send(HeartbeatCommand::Stop{});
    // The leave request is sent before the thread ends, so after the join it is in the record and
    // must be the last one.
    thread->join();
    std::vector<RecordedRequest> requests = backend.requests();
    // Three heartbeats and the leave make four, but more heartbeats may have gone out before the
    // Stop was read, so the exact number is open.
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests.back().path, "/servers/leave");
    // The first heartbeat carries broadcast 0, because no answer had been read when it was built.
    EXPECT_EQ(requests.front().body, heartbeat_body(public_status(), 27950, 0));
    std::optional<MasterEvent> first = events.try_receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, line("listed in the server browser"));
}

}  // namespace
}  // namespace varlo::test
