// The news and releases worker against the local HTTPS backend: both parts
// or one BackendUnreachable, the releases asked whatever the news did, the
// text rules of the news body, the name filter and the limits.

#include "varlo-launcher/backend/news_worker.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/backend_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace varlo::test {
namespace {

using Replies = std::vector<NewsReply>;

// Runs the worker on the calling thread and drains the channel only after it has returned. Tests
// compare the whole list, so a missing, extra or reordered reply fails them as well as a wrong
// one.
Replies run_worker(SecureBackend& backend, const CallLimits& limits = short_call_limits) {
    HttpAgent agent(test_ca_file());
    Channel<NewsReply> replies;
    fetch_news_and_releases(agent, backend.base(), limits, replies);
    return drain(replies);
}

// Leaves the reply's delay alone; a test that needs a late answer sets it on the returned value.
EndpointReply answer(int status, std::string body, std::string content_type = "application/json") {
    EndpointReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.content_type = std::move(content_type);
    return reply;
}

const NewsReply unreachable = NewsReply::BackendUnreachable{};

// With no reply set, the backend serves an empty news text and an empty release list. These still
// arrive as two messages, news first, and neither request may carry an Authorization header.
TEST(NewsWorker, SendsTheNewsThenTheReleasesOfADefaultBackend) {
    SecureBackend backend;
    EXPECT_EQ(run_worker(backend), (Replies{NewsReply::News{""}, NewsReply::Releases{{}}}));
    std::vector<RecordedRequest> requests = backend.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/news");
    EXPECT_EQ(requests[1].target, "/releases");
    for (const RecordedRequest& request : requests) EXPECT_EQ(request.header("Authorization"), std::nullopt);
}

// Covers a failure on either side. In the first half the releases are still requested although the
// outcome is already lost; in the second the news succeeds, yet no News message may go out, so the
// worker can't send it before the releases are known to be good.
TEST(NewsWorker, AFailedNewsPartStillAsksForTheReleasesAndSendsOneUnreachable) {
    SecureBackend backend;
    backend.set_reply(Endpoint::news, answer(404, "gone", "text/plain"));
    EXPECT_EQ(run_worker(backend), Replies{unreachable});
    EXPECT_EQ(backend.requests_to("/releases").size(), 1u);

    // Puts the news back to its default so that the releases alone fail below. Their body "[]"
    // would read as a valid empty list, which leaves the status 500 as the reason for the refusal.
    backend.reset_reply(Endpoint::news);
    backend.set_reply(Endpoint::releases, answer(500, "[]"));
    EXPECT_EQ(run_worker(backend), Replies{unreachable});
}

// An unfit name drops its own element and leaves the rest of the reply intact, unlike a malformed
// element, which spoils the whole reply. "a..b" is dropped even though it holds no separator, and
// "0.0.4-p17" shows that single dots and a hyphen are fine.
TEST(NewsWorker, PassesOnOnlyTheReleasesWhoseNamesMayBecomeFolders) {
    SecureBackend backend;
    backend.set_reply(Endpoint::releases,
                      answer(200, R"([{"version":"0.0.5","bytes":3,"sha256":"aa"},["../up",1,"b"],["a..b",1,"c"],)"
                                  R"([".",1,"d"],["0.0.4-p17",9,"e"]])"));
    EXPECT_EQ(run_worker(backend), (Replies{NewsReply::News{""},
                                            NewsReply::Releases{{{"0.0.5", 3, "aa"}, {"0.0.4-p17", 9, "e"}}}}));
}

TEST(NewsWorker, AReleaseListTheReaderRefusesMakesTheWholeReplyUnreachable) {
    for (const char* body : {R"([{"version":"0.0.5","bytes":1.5,"sha256":"aa"}])",
                             R"([{"version":"0.0.5","bytes":-1,"sha256":"aa"}])",
                             R"([{"version":"0.0.5","bytes":"12","sha256":"aa"}])",
                             R"([["0.0.5",1]])", R"([] trailing)"}) {
        // A new backend for each body keeps the news at its default, so the release list is what
        // makes the reply unreachable.
        SecureBackend backend;
        backend.set_reply(Endpoint::releases, answer(200, body));
        EXPECT_EQ(run_worker(backend), Replies{unreachable}) << body;
    }
}

// The byte \xe9 on its own is not valid UTF-8. Under text/plain it becomes U+FFFD and the spaces
// and line break around it stay as sent; under application/octet-stream the same byte makes the
// reply unreachable, while a properly encoded é passes.
TEST(NewsWorker, ATextNewsBodyIsReadLossilyAndAnyOtherMustBeUtf8) {
    SecureBackend backend;
    backend.set_reply(Endpoint::news, answer(200, "caf\xe9 \r\n  open", "text/plain"));
    EXPECT_EQ(run_worker(backend), (Replies{NewsReply::News{"caf\uFFFD \r\n  open"}, NewsReply::Releases{{}}}));
    backend.set_reply(Endpoint::news, answer(200, "caf\xe9", "application/octet-stream"));
    EXPECT_EQ(run_worker(backend), Replies{unreachable});
    backend.set_reply(Endpoint::news, answer(200, "caf\u00e9", "application/octet-stream"));
    EXPECT_EQ(run_worker(backend), (Replies{NewsReply::News{"caf\u00e9"}, NewsReply::Releases{{}}}));
}

// The cap is inclusive: with a limit of 1000, a body of 1000 bytes gives both replies and one of
// 1001 gives BackendUnreachable.
TEST(NewsWorker, ABodyOverTheCapOrAnAnswerPastTheTimeLimitIsUnreachable) {
    const CallLimits small{std::chrono::seconds(5), 1000};
    SecureBackend backend;
    backend.set_reply(Endpoint::news, answer(200, std::string(1000, 'n'), "text/plain"));
    EXPECT_EQ(run_worker(backend, small).size(), 2u);
    backend.set_reply(Endpoint::news, answer(200, std::string(1001, 'n'), "text/plain"));
    EXPECT_EQ(run_worker(backend, small), Replies{unreachable});
    backend.reset_reply(Endpoint::news);
    // This is 1002 bytes of valid JSON for an empty list, so the size is the only ground for
    // refusing it, and the cap is shown to hold for the releases too.
    backend.set_reply(Endpoint::releases, answer(200, "[" + std::string(1000, ' ') + "]"));
    EXPECT_EQ(run_worker(backend, small), Replies{unreachable});

    // The answer comes after 3 s against a limit of 300 ms, a wide margin for slow machines. The
    // body limit stays at its usual value so that time alone decides.
    const CallLimits quick{std::chrono::milliseconds(300), short_call_limits.body_limit};
    // The first backend still has its oversized release list set; a second one starts from the
    // defaults.
    SecureBackend slow;
    EndpointReply late = answer(200, "[]");
    late.delay = std::chrono::seconds(3);
    slow.set_reply(Endpoint::releases, late);
    EXPECT_EQ(run_worker(slow, quick), Replies{unreachable});
}

// Both requests fail here, yet a single message is expected rather than one per request.
TEST(NewsWorker, AnUnreachableBackendGivesOneUnreachable) {
    SecureBackend backend;
    backend.stop();
    EXPECT_EQ(run_worker(backend), Replies{unreachable});
}

// The spawned worker trusts the roots the tests name and ends by itself,
// also when its caller has dropped the receiving end.
TEST(NewsWorker, TheSpawnedWorkerRepliesOverItsChannelAndEndsAfterADroppedReceiver) {
    // No agent is passed to the spawned worker, so the CA file has to be in the environment before
    // spawn_news_thread is called.
    SecureBackend backend;
    testing::ScopedEnv env;
    env.set(backend_ca_file_variable, test_ca_file());
    Result<Receiver<NewsReply>> receiver = spawn_news_thread(backend.base());
    ASSERT_TRUE(receiver) << receiver.error();
    Replies got;
    // One deadline is shared by both receives, so the loop waits 30 s in total and not 30 s per
    // reply.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < 2) {
        Waited<NewsReply> next = receiver->receive_until(deadline);
        ASSERT_EQ(next.index(), 0u) << "no reply in time";
        got.push_back(std::get<0>(std::move(next)));
    }
    EXPECT_EQ(got, (Replies{NewsReply::News{""}, NewsReply::Releases{{}}}));

    // Forgets the first worker's two requests; otherwise the wait for two requests at the end
    // would be met before the second worker had done anything.
    backend.clear_requests();
    EndpointReply late = answer(200, "[]");
    // The delay holds the second worker in its releases request while the receiver goes away at
    // the end of the block below, so its replies come after the drop.
    late.delay = std::chrono::milliseconds(200);
    backend.set_reply(Endpoint::releases, late);
    {
        Result<Receiver<NewsReply>> dropped = spawn_news_thread(backend.base());
        ASSERT_TRUE(dropped) << dropped.error();
    }
    // The worker goes on to its second request and its sends fail unnoticed.
    EXPECT_TRUE(backend.wait_for_requests(2, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace varlo::test
