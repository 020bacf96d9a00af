// The Steam sign-in and the browser sign-in, run on the test's thread with a
// worker of the test's own: Steam from the fake library answering as each
// case sets it, the local HTTPS backend, a clock that moves only when the
// sign-in sleeps (so the 10 s and 600 s limits take no time), a page opener
// that records, and the session file in a folder of the test's.

#include "varlo/account/steam_sign_in.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/crypto.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo/account/account_fixture.hpp"
#include "varlo/account/browser_sign_in.hpp"
#include "varlo/account/records/session_file.hpp"
#include "varlo/account/steam_results.hpp"

namespace varlo {
namespace {

using varlo::testing::file_text;
using namespace std::chrono_literals;
using Replies = std::vector<AccountReply>;
using Reply = AccountReply;
using test::Endpoint;
using Calls = std::vector<std::string>;
using std::chrono::nanoseconds;

const Reply browser_line = Reply::Print{"sign in through steam in your browser..."};
// The backend's default replies to both the Steam and the browser sign-in carry this name.
const Reply signed_in_ann = Reply::SignedIn{"ann"};

std::string steam_failed(std::string_view why) {
    return "steam sign-in didn't work (" + std::string(why) + "), trying the browser";
}

// The values go into the JSON unescaped, so callers must pass text without quotes or backslashes.
std::string signed_in_body(std::string_view token, std::string_view name) {
    return R"({"token":")" + std::string(token) + R"(","name":")" + std::string(name) + R"("})";
}

// One worker, its surroundings and a backend, for one sign-in.
class SignInRig {
public:
    // With Steam from the fake answering `steam_words`; none runs without Steam.
    explicit SignInRig(std::optional<std::string> steam_words) {
        if (steam_words) fake.emplace(*steam_words);
        // The built-in seams are the base, and what would reach outside the test is replaced
        // before the worker gets them: starting Steam gives none, reading a session gives none,
        // and the clock, opener and data folder are the rig's.
        AccountSeams seams = built_in_account_seams();
        seams.start_steam = [] { return std::optional<SteamClient>{}; };
        seams.read_session = [] { return std::optional<std::string>{}; };
        test::use_test_surroundings(seams, time, opener, data.path());
        worker = std::make_unique<AccountWorker>(replies, std::move(seams));
        if (fake) {
            // The started client is put straight into the worker, because the start_steam seam
            // above answers that there is none.
            worker->steam = fake->start();
            // The fatal form of this check can't be used in a constructor, since it returns from
            // the function with a value.
            EXPECT_TRUE(worker->steam.has_value()) << "the fake Steam did not start";
        }
    }

    // Runs the sign-in as a SignIn request does and returns what it sent.
    Replies run() {
        // The sign-in runs to its end on this thread, so its replies are complete in the channel
        // when the drain begins.
        steam_sign_in(*worker, backend.base());
        return test::drain(replies);
    }

    // The advance of each sleep by its index; later sleeps move the clock by
    // what they asked.
    void advance_by(std::vector<nanoseconds> steps) {
        // The steps move into the lambda because the clock calls it long after this function has
        // returned. Indexes start at 0 and run on through both sign-ins, so steps meant for the
        // Steam wait must cover its sleeps and no more.
        time.advance = [steps = std::move(steps)](std::size_t index, nanoseconds asked) {
            return index < steps.size() ? steps[index] : asked;
        };
    }

    std::vector<std::string> targets() const {
        std::vector<std::string> all;
        for (const test::RecordedRequest& request : backend.requests())
            all.push_back(request.method + " " + request.target);
        return all;
    }
    // This counts polls for the backend's default code only. A test that sets another code has to
    // count by that code's path.
    std::size_t polls() const { return backend.requests_to("/auth/browser/test-code").size(); }
    std::filesystem::path session() const { return data / "session"; }

    // Everything the sign-in held is gone: one reference (the worker's), no
    // handler for 163.
    void expect_released() const {
        if (!worker->steam) return;
        EXPECT_EQ(worker->steam->holders(), 1);
        EXPECT_FALSE(worker->steam->has_handler(steam::ticket_response_callback));
    }

    // The worker is declared last and so destroyed first, while the channel, clock, opener and
    // fake library it was built on still exist. A new member that the worker uses belongs above
    // it.
    test::TrustTestCertificate trust;
    test::SecureBackend backend;
    testing::TempFolder data;
    test::FakeTime time;
    test::PageOpener opener;
    std::optional<test::FakeSteam> fake;
    Channel<AccountReply> replies;
    std::unique_ptr<AccountWorker> worker;
};

// The expected body is spelled out here and not taken from steam_sign_in_body, which would compare
// that function with itself.
std::string steam_body(std::string_view steam_id, std::string_view ticket) {
    return "{\n  \"steam_id\": \"" + std::string(steam_id) + "\",\n  \"ticket\": \"" + std::string(ticket) + "\"\n}";
}

// ---- Steam ----------------------------------------------------------------

TEST(SteamResults, EveryListedFailureCodeHasItsTextAndNoOtherCodeHasOne) {
    // The scan runs past both ends of the listed codes to catch a text where none belongs.
    // Expected are 2, 3, 5 to 126 and 128 to 131, which is 2 + 122 + 4 = 128 codes; the gaps at 1,
    // 4 and 127 matter as much as the texts.
    std::vector<std::int32_t> listed;
    for (std::int32_t code = -5; code <= 300; ++code)
        if (steam_result_text(code)) listed.push_back(code);
    std::vector<std::int32_t> expected{2, 3};
    for (std::int32_t code = 5; code <= 126; ++code) expected.push_back(code);
    for (std::int32_t code = 128; code <= 131; ++code) expected.push_back(code);
    EXPECT_EQ(listed, expected);

    EXPECT_EQ(steam_result_text(2), "a generic failure from the steamworks API");
    EXPECT_EQ(steam_result_text(71), "login denied due to exipred auth code");
    EXPECT_EQ(steam_result_text(116),
              "access is denied because of a community cooldown (probably from support profile data resets)");
    EXPECT_EQ(steam_result_text(117),
              "No launcher was specified, but a launcher was needed to choose correct realm for operation.");
    EXPECT_EQ(steam_result_text(126), "Cached credential was invalid - user must reauthenticate");
    EXPECT_EQ(steam_result_text(128), "The data being accessed is not supported by this API");
    EXPECT_EQ(steam_result_text(131), "retry the operation later");
    // A code without a text still gets a description, made from its number, negative ones
    // included.
    EXPECT_EQ(describe_steam_result(4), "steam result 4");
    EXPECT_EQ(describe_steam_result(-1), "steam result -1");
}

TEST(SteamSignIn, WithoutSteamTheBrowsersLinesAreTheFirstAndOnly) {
    SignInRig rig(std::nullopt);
    EXPECT_EQ(rig.run(), (Replies{browser_line, signed_in_ann}));
    // By default the backend's first poll already finishes the attempt, so one start and one poll
    // are the whole exchange.
    EXPECT_EQ(rig.targets(), (std::vector<std::string>{"POST /auth/browser", "GET /auth/browser/test-code"}));
    const test::RecordedRequest start = rig.backend.requests()[0];
    EXPECT_EQ(start.body, "");
    EXPECT_EQ(start.header("authorization"), std::nullopt);
    EXPECT_EQ(rig.backend.requests()[1].header("authorization"), std::nullopt);
    EXPECT_EQ(rig.opener.opened, (std::vector<std::string>{rig.backend.base() + "/sign-in/test-code"}));
    // The sleep comes before the poll, so even an attempt that is finished at once costs one
    // second.
    EXPECT_EQ(rig.time.sleeps, (std::vector<nanoseconds>{1s}));
    EXPECT_EQ(file_text(rig.session()), "test-token");
    EXPECT_EQ(test::permission_bits(rig.session()), 0600u);
    EXPECT_EQ(rig.worker->token, "test-token");
}

TEST(SteamSignIn, TakesAnAnswerOfTheFirstPumpBeforeAnySleepAndSendsTheExactBody) {
    SignInRig rig("steam_id=76561198000000000 ticket=01ab");
    EXPECT_EQ(rig.run(), (Replies{signed_in_ann}));
    // The first pump runs before the first sleep. With the answer already waiting, the sign-in
    // ends without the clock having moved.
    EXPECT_TRUE(rig.time.sleeps.empty());
    EXPECT_EQ(rig.targets(), (std::vector<std::string>{"POST /auth/steam"}));
    const test::RecordedRequest sent = rig.backend.requests()[0];
    EXPECT_EQ(sent.body, "{\n  \"steam_id\": \"76561198000000000\",\n  \"ticket\": \"01ab\"\n}");
    EXPECT_EQ(sent.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(sent.header("authorization"), std::nullopt);
    EXPECT_TRUE(rig.opener.opened.empty());

    const Calls calls = rig.fake->calls();
    // The comparison below starts two entries in, which needs at least that many.
    ASSERT_GE(calls.size(), 2u);
    // The order is part of the contract. The identity is cleared before the ticket is requested
    // with it, the delivered callback is freed before the next one is asked for, and the second
    // request finds none and ends the pump. The ticket is cancelled last, by the handle it was
    // given.
    EXPECT_EQ(
        Calls(calls.begin() + 2, calls.end()),
        (Calls{"SteamAPI_SteamUser_v023", "SteamAPI_SteamNetworkingIdentity_Clear",
               "SteamAPI_ISteamUser_GetAuthSessionTicket size=1024 zeroed=yes identity=cleared",
               "SteamAPI_GetHSteamPipe", "SteamAPI_ManualDispatch_RunFrame", "SteamAPI_ManualDispatch_GetNextCallback",
               "SteamAPI_ManualDispatch_FreeLastCallback", "SteamAPI_ManualDispatch_GetNextCallback",
               "SteamAPI_ISteamUser_GetSteamID", "SteamAPI_ISteamUser_CancelAuthTicket 7"}));
    rig.expect_released();
    EXPECT_EQ(file_text(rig.session()), "test-token");
    EXPECT_EQ(test::permission_bits(rig.session()), 0600u);
}

TEST(SteamSignIn, HoldsASecondReferenceAndItsHandlerOnlyWhileItWaits) {
    SignInRig rig("delay=2 handle=12");
    std::vector<std::pair<long, bool>> during;
    // The hook runs while the sign-in is waiting, the one moment when its extra reference and its
    // handler can be observed.
    rig.time.after_sleep = [&](std::size_t) {
        during.emplace_back(rig.worker->steam->holders(), rig.worker->steam->has_handler(163));
    };
    EXPECT_EQ(rig.run(), (Replies{signed_in_ann}));
    // With delay=2 two pumps bring nothing and the third brings the answer, so there are two
    // sleeps of 20 ms and three RunFrame calls. At both sleeps the worker and the wait each hold a
    // reference, which makes 2.
    EXPECT_EQ(during, (std::vector<std::pair<long, bool>>{{2, true}, {2, true}}));
    EXPECT_EQ(rig.time.sleeps, (std::vector<nanoseconds>{20ms, 20ms}));
    EXPECT_EQ(rig.fake->count("SteamAPI_ManualDispatch_RunFrame"), 3u);
    EXPECT_EQ(rig.fake->count("SteamAPI_ISteamUser_CancelAuthTicket 12"), 1u);
    rig.expect_released();
}

// Each pass pumps, takes an answer if there is one, and only then looks at the clock, so an answer
// wins over the limit within the same pass.
TEST(SteamSignIn, WaitsMoreThanTenSecondsButNoLonger) {
    struct Case {
        const char* name;
        std::string words;
        std::vector<nanoseconds> advances;  // of the Steam wait's sleeps, in order
        Replies first;                      // the replies up to the browser's
        std::size_t steam_sleeps;
        std::size_t pumps;
    };
    // Row one pumps at 0, at 10 s and at 10 s + 1 ns: exactly 10 s is not yet too long, so it
    // takes two sleeps and three pumps to give up. In row two the clock is already past the limit
    // at the second pump, but that pump delivers the answer and it counts.
    const Case cases[] = {
        {"exactly 10 s waits on; 10 s and 1 ns ends it",
         "delay=-1",
         {10s, 1ns},
         {Reply::Print{steam_failed("steam didn't answer")}, browser_line},
         2,
         3},
        {"an answer the first pump after the mark delivers is taken", "delay=1", {10s + 1ns}, {signed_in_ann}, 1, 2},
        {"an answer the last pump before the mark delivers is taken", "delay=1", {10s}, {signed_in_ann}, 1, 2},
    };
    for (const Case& row : cases) {
        SignInRig rig(row.words);
        rig.advance_by(row.advances);
        const Replies replies = rig.run();
        ASSERT_GE(replies.size(), row.first.size()) << row.name;
        // Only the beginning is compared. In the first row the browser goes on to sign in, and its
        // reply comes after the two listed.
        EXPECT_EQ(Replies(replies.begin(), replies.begin() + static_cast<std::ptrdiff_t>(row.first.size())), row.first)
            << row.name;
        // Sleeps are counted by what was asked for, not by how far the clock moved. That tells the
        // Steam wait's 20 ms from the browser's 1 s.
        EXPECT_EQ(rig.time.count(20ms), row.steam_sleeps) << row.name;
        EXPECT_EQ(rig.fake->count("SteamAPI_ManualDispatch_RunFrame"), row.pumps) << row.name;
        // A ticket Steam never confirmed is not cancelled; one the backend saw is.
        EXPECT_EQ(rig.fake->count("SteamAPI_ISteamUser_CancelAuthTicket"), row.first[0] == signed_in_ann ? 1u : 0u)
            << row.name;
        rig.expect_released();
    }
}

TEST(SteamSignIn, AnAnswerForAnotherTicketIsDroppedAndTheWaitGoesOn) {
    {
        // Both come in the first pump: one answer is taken per pass.
        SignInRig rig("stray=99:1");
        EXPECT_EQ(rig.run(), (Replies{signed_in_ann}));
        // The answer for ticket 99 is taken first and dropped, which uses up the pass. The right
        // answer is already queued but waits for the next pass, hence the single sleep.
        EXPECT_EQ(rig.time.sleeps, (std::vector<nanoseconds>{20ms}));
    }
    {
        // Only the other ticket's answer ever comes.
        SignInRig rig("answer_handle=99");
        // Each sleep of the Steam wait counts as a whole second. After ten the clock is at exactly
        // 10 s and the wait goes on; the eleventh ends it. The browser's sleeps keep their own
        // length.
        rig.time.advance = [](std::size_t, nanoseconds asked) { return asked == 20ms ? nanoseconds(1s) : asked; };
        const Replies replies = rig.run();
        ASSERT_FALSE(replies.empty());
        // A wrong ticket's answer neither signs in nor counts as a failure of its own; the outcome
        // is the same as with no answer.
        EXPECT_EQ(replies[0], Reply(Reply::Print{steam_failed("steam didn't answer")}));
        EXPECT_EQ(rig.time.count(20ms), 11u);
        rig.expect_released();
    }
}

TEST(SteamSignIn, SendsTheTicketAsLongAsReportedUpToItsBuffer) {
    std::string long_ticket;
    std::string first_1024;
    for (std::size_t i = 0; i < 1100; ++i) {
        // The bytes step by 7 and wrap at 256, so i = 36 gives 252 and i = 37 gives 259 - 256 = 3.
        // Neighbouring bytes differ, which makes a lost or shifted byte show in the comparison.
        const std::uint8_t byte[] = {static_cast<std::uint8_t>((i * 7) & 0xff)};
        long_ticket += hex_encode(byte);
        if (i < 1024) first_1024 += hex_encode(byte);
    }
    struct Case {
        std::string words;
        std::string body;
    };
    // The reported length decides, within the buffer: 0 sends an empty ticket although bytes were
    // written, and 2 sends two of three. A reported 2000 is cut to the 1024 bytes the buffer
    // holds. The last row's id is the largest 64-bit value, which must not turn negative.
    const Case cases[] = {
        {"ticket=01ab length=0", steam_body("0", "")},
        {"ticket=01ab02 length=2", steam_body("0", "01ab")},
        {"steam_id=18446744073709551615 ticket=" + long_ticket + " length=2000",
         steam_body("18446744073709551615", first_1024)},
    };
    for (const Case& row : cases) {
        SignInRig rig(row.words);
        // The last row's words carry over two thousand hex digits, so messages show just the
        // beginning.
        EXPECT_EQ(rig.run(), (Replies{signed_in_ann})) << row.words.substr(0, 40);
        const std::vector<test::RecordedRequest> sent = rig.backend.requests_to("/auth/steam");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].body, row.body) << row.words.substr(0, 40);
    }
    EXPECT_EQ(first_1024.size(), 2048u);
}

TEST(SteamSignIn, AFailureCodeIsSaidThenTheBrowserSignsIn) {
    struct Case {
        std::int32_t code;
        std::string text;
    };
    // The first three codes have a text of their own. The others lie outside the listed codes,
    // below, between and above them, and are named by number.
    const Case cases[] = {
        {3, "there isn't a network connection to steam or it failed to connect"},
        {2, "a generic failure from the steamworks API"},
        {131, "retry the operation later"},
        {0, "steam result 0"},
        {4, "steam result 4"},
        {127, "steam result 127"},
        {200, "steam result 200"},
    };
    for (const Case& row : cases) {
        SignInRig rig("code=" + std::to_string(row.code));
        EXPECT_EQ(rig.run(), (Replies{Reply::Print{steam_failed("steam couldn't make a ticket: " + row.text)},
                                      browser_line, signed_in_ann}))
            << row.code;
        // A failed ticket is neither sent to the backend nor cancelled; the handler and the extra
        // reference must still be gone afterwards.
        EXPECT_TRUE(rig.backend.requests_to("/auth/steam").empty()) << row.code;
        EXPECT_EQ(rig.fake->count("SteamAPI_ISteamUser_CancelAuthTicket"), 0u) << row.code;
        rig.expect_released();
    }
    // The loop builds its expected line with steam_failed, so the whole sentence is spelled out
    // once here to pin its wording.
    EXPECT_EQ(
        steam_failed("steam couldn't make a ticket: " + cases[0].text),
        "steam sign-in didn't work (steam couldn't make a ticket: there isn't a network connection to steam or it "
        "failed to connect), trying the browser");
}

TEST(SteamSignIn, ABackendFailureCancelsTheTicketBeforeTheBrowserStarts) {
    struct Case {
        test::EndpointReply reply;
        std::string why;
    };
    const Case cases[] = {
        {test::answer(500, "{}"), "the backend said 500"},
        {test::answer(200, R"({"name":"ann"})"), "bad reply: missing field `token`"},
    };
    for (const Case& row : cases) {
        SignInRig rig("handle=5");
        rig.backend.set_reply(Endpoint::steam_sign_in, row.reply);
        // The request hook runs while this thread is blocked inside the sign-in, so it is on
        // another thread and the vector needs the lock on both sides.
        std::mutex lock;
        std::vector<std::size_t> cancels_at_browser_start;
        rig.backend.on_request([&](const test::RecordedRequest& request) {
            if (request.path != "/auth/browser") return;
            std::lock_guard held(lock);
            // The cancels are counted at the moment the browser start arrives. A count taken after
            // the run could not tell whether the cancel came before or after it.
            cancels_at_browser_start.push_back(rig.fake->count("SteamAPI_ISteamUser_CancelAuthTicket 5"));
        });
        EXPECT_EQ(rig.run(), (Replies{Reply::Print{steam_failed(row.why)}, browser_line, signed_in_ann})) << row.why;
        std::lock_guard held(lock);
        EXPECT_EQ(cancels_at_browser_start, (std::vector<std::size_t>{1})) << row.why;
        rig.expect_released();
    }
    {
        SignInRig rig("");
        // With the backend gone both sign-ins fail, one after the other, and each says so. The
        // ticket was confirmed by Steam, so it is still cancelled once, though the backend never
        // saw it.
        rig.backend.stop();
        EXPECT_EQ(rig.run(), (Replies{Reply::Print{steam_failed("can't reach the varlo backend")},
                                      Reply::Print{"sign-in didn't work: can't reach the varlo backend"}}));
        EXPECT_EQ(rig.fake->count("SteamAPI_ISteamUser_CancelAuthTicket"), 1u);
        EXPECT_TRUE(rig.opener.opened.empty());
    }
}

// ---- Browser --------------------------------------------------------------

TEST(BrowserSignIn, PollsUntilTheAttemptFinishesAndSavesTheSession) {
    SignInRig rig(std::nullopt);
    rig.worker->token = "old";
    rig.backend.set_reply(Endpoint::browser_poll, test::answer(204, ""));
    // The hook runs between a sleep and the poll after it, so index 2 sets the reply to the third
    // poll. A 202 means keep waiting, like a 204, and the token in its body must not be taken.
    rig.time.after_sleep = [&](std::size_t index) {
        // Before the third poll a 202 with a body, before the fourth the end.
        if (index == 2) rig.backend.set_reply(Endpoint::browser_poll, test::answer(202, R"({"token":"no"})"));
        if (index == 3)
            rig.backend.set_reply(Endpoint::browser_poll, test::answer(200, signed_in_body("tok-2", "bea")));
    };
    EXPECT_EQ(rig.run(), (Replies{browser_line, Reply::SignedIn{"bea"}}));
    EXPECT_EQ(rig.polls(), 4u);
    EXPECT_EQ(rig.time.sleeps, (std::vector<nanoseconds>{1s, 1s, 1s, 1s}));
    EXPECT_EQ(rig.worker->token, "tok-2");
    EXPECT_EQ(file_text(rig.session()), "tok-2");
    EXPECT_EQ(test::permission_bits(rig.session()), 0600u);
}

TEST(BrowserSignIn, AFailedSaveIsSaidAndThisRunStaysSignedIn) {
    SignInRig rig(std::nullopt);
    // A folder where the file should be: the rename over it fails.
    std::filesystem::create_directory(rig.session());
    // The failed save is reported before the sign-in, and it doesn't stop the sign-in from
    // succeeding.
    const Replies replies = rig.run();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], browser_line);
    // The reason in the brackets is the system's own text, so only the words around it are
    // checked.
    const std::string& said = std::get<Reply::Print>(replies[1].value).text;
    EXPECT_TRUE(said.starts_with("couldn't save the sign-in (")) << said;
    EXPECT_TRUE(said.ends_with("); you'll need to sign in again next time")) << said;
    EXPECT_EQ(replies[2], signed_in_ann);
    EXPECT_EQ(rig.worker->token, "test-token");
}

TEST(BrowserSignIn, AFailedPollEndsItAtOnceAndKeepsTheToken) {
    struct Case {
        test::EndpointReply reply;
        std::string why;
    };
    // Anything but "still waiting" or a readable finish ends the attempt. A redirect counts as a
    // plain failed status, and a 200 with an empty or incomplete body is no sign-in.
    const Case cases[] = {
        {test::answer(404, "{}"), "the backend said 404"},
        {test::answer(410, ""), "the backend said 410"},
        {test::answer(302, ""), "the backend said 302"},
        {test::answer(200, R"({"name":"ann"})"), "bad reply: missing field `token`"},
        {test::answer(200, ""),
         "bad reply: parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal"},
    };
    for (const Case& row : cases) {
        SignInRig rig(std::nullopt);
        rig.worker->token = "old";
        rig.backend.set_reply(Endpoint::browser_poll, row.reply);
        EXPECT_EQ(rig.run(), (Replies{browser_line, Reply::Print{"sign-in didn't work: " + row.why}})) << row.why;
        // One poll shows that a failure isn't retried. The earlier token survives, and no session
        // file appears, since both change only after a readable finish.
        EXPECT_EQ(rig.polls(), 1u) << row.why;
        EXPECT_EQ(rig.worker->token, "old") << row.why;
        EXPECT_FALSE(std::filesystem::exists(rig.session())) << row.why;
    }
}

TEST(BrowserSignIn, AFailedStartOpensNothingAndPollsNothing) {
    struct Case {
        test::EndpointReply reply;
        std::string why;
    };
    // The padding alone is 10 * 1048576 = 10485760 bytes, exactly the limit, so the members around
    // it push the reply over.
    test::EndpointReply huge =
        test::answer(200, R"({"code":"c","url":"https://a.example/","pad":")" + std::string(10 << 20, 'x') + "\"}");
    huge.chunked = true;
    const Case cases[] = {
        {test::answer(503, "{}"), "the backend said 503"},
        {test::answer(200, R"({"code":"c"})"), "bad reply: missing field `url`"},
        {test::answer(200, R"({"code":"c","url":"https://a.example/","code":"d"})"),
         "bad reply: duplicate field `code`"},
        // A usable start, but more than the 10 MiB read of a reply.
        {huge, "the response body is larger than request limit: 10485760"},
    };
    for (const Case& row : cases) {
        SignInRig rig(std::nullopt);
        rig.backend.set_reply(Endpoint::browser_start, row.reply);
        // The browser line is absent from the replies, because it is sent only once the start has
        // been read and the page opened.
        EXPECT_EQ(rig.run(), (Replies{Reply::Print{"sign-in didn't work: " + row.why}})) << row.why;
        EXPECT_TRUE(rig.opener.opened.empty()) << row.why;
        EXPECT_EQ(rig.targets(), (std::vector<std::string>{"POST /auth/browser"})) << row.why;
    }
}

TEST(BrowserSignIn, AnOpenerThatFailsEndsItWithoutAPoll) {
    SignInRig rig(std::nullopt);
    rig.opener.failure = "No such file or directory";
    EXPECT_EQ(rig.run(),
              (Replies{Reply::Print{"sign-in didn't work: couldn't open the browser: No such file or directory"}}));
    // The opener records the page before it fails, so one entry means that it was tried once and
    // not again.
    EXPECT_EQ(rig.opener.opened.size(), 1u);
    EXPECT_EQ(rig.polls(), 0u);
    EXPECT_TRUE(rig.time.sleeps.empty());
}

// Sleeps move the clock by 1 s each, so poll 600 happens at 600 s. Its 204 is read first and then
// the limit ends the attempt. Unlike the Steam wait, reaching the limit exactly is enough here.
TEST(BrowserSignIn, GivesUpAfter600WholeSecondsOfPolls) {
    SignInRig rig(std::nullopt);
    rig.backend.set_reply(Endpoint::browser_poll, test::answer(204, ""));
    EXPECT_EQ(rig.run(),
              (Replies{browser_line, Reply::Print{"sign-in didn't work: took too long. type login to try again"}}));
    EXPECT_EQ(rig.polls(), 600u);
    EXPECT_EQ(rig.time.count(1s), 600u);
}

TEST(BrowserSignIn, CountsWholeSecondsAndAClockGoingBackAsNoTime) {
    struct Case {
        const char* name;
        std::vector<nanoseconds> advances;
        std::size_t polls;
    };
    // Row one polls at 599.999 s, which counts as 599, and again at 600 s, which ends it. Row two
    // polls an hour before the start, which counts as 0, then at 599 s and at 600 s. Row three
    // polls at -1 s, again 0, then at -1 + 601 = 600 s.
    const Case cases[] = {
        {"599.999 s is 599 whole seconds", {599999ms, 1ms}, 2},
        {"an hour back, then to 599 s", {-1h, 1h + 599s, 1s}, 3},
        {"back below the start, then 600 s after it", {-1s, 601s}, 2},
    };
    for (const Case& row : cases) {
        SignInRig rig(std::nullopt);
        rig.backend.set_reply(Endpoint::browser_poll, test::answer(204, ""));
        rig.advance_by(row.advances);
        EXPECT_EQ(rig.run(),
                  (Replies{browser_line, Reply::Print{"sign-in didn't work: took too long. type login to try again"}}))
            << row.name;
        EXPECT_EQ(rig.polls(), row.polls) << row.name;
    }
}

TEST(BrowserSignIn, TakesTheStartsMembersInAnyOrderAndSkipsOthers) {
    SignInRig rig(std::nullopt);
    const std::string page = rig.backend.base() + "/page?for=c-1_X";
    // The member "extra" holds a nested "code" that must not be mistaken for the real one. The
    // address is opened as sent, query included, and the poll uses the outer code.
    rig.backend.set_reply(Endpoint::browser_start,
                          test::answer(200, R"({"url":")" + page + R"(","extra":[1,{"code":"no"}],"code":"c-1_X"})"));
    EXPECT_EQ(rig.run(), (Replies{browser_line, signed_in_ann}));
    EXPECT_EQ(rig.opener.opened, (std::vector<std::string>{page}));
    EXPECT_EQ(rig.backend.requests_to("/auth/browser/c-1_X").size(), 1u);
}

TEST(BrowserSignIn, RefusesAnUnusableAddressOrCodeBeforeOpeningAnything) {
    const std::string address_refused = "sign-in didn't work: the backend sent an unusable sign-in address";
    const std::string code_refused = "sign-in didn't work: the backend sent an unusable sign-in code";
    struct Case {
        std::string url;
        std::string code;
        std::string text;
    };
    const Case cases[] = {
        {"file:///etc/passwd", "c", address_refused},
        {"https://a b", "c", address_refused},
        {"javascript:x", "c", address_refused},
        {"https://a.example/\\u0007", "c", address_refused},
        {"http://example.com/in", "c", address_refused},
        {"http://127.0.0.1@evil.example/", "c", address_refused},
        {"https://", "c", address_refused},
        {"https://a.example/in", "../x", code_refused},
        {"https://a.example/in", "", code_refused},
        {"https://a.example/in", "a/b", code_refused},
        {"https://a.example/in", "a?b", code_refused},
        {"https://a.example/in", std::string(129, 'a'), code_refused},
    };
    for (const Case& row : cases) {
        SignInRig rig(std::nullopt);
        rig.backend.set_reply(Endpoint::browser_start,
                              test::answer(200, R"({"code":")" + row.code + R"(","url":")" + row.url + R"("})"));
        EXPECT_EQ(rig.run(), (Replies{Reply::Print{row.text}})) << row.url << " " << row.code;
        EXPECT_TRUE(rig.opener.opened.empty()) << row.url << " " << row.code;
        // The one request is the start itself: a refused code is not polled for.
        EXPECT_EQ(rig.backend.requests().size(), 1u) << row.url << " " << row.code;
    }
}

TEST(BrowserSignIn, UsableAddressesAndCodes) {
    for (std::string_view address :
         {"https://sign.example/in?c=1&d=%20", "https://a.example", "http://localhost:8080/x", "http://127.0.0.1/x",
          "http://[::1]:9/x", "http://LOCALHOST/x"})
        EXPECT_TRUE(is_usable_sign_in_address(address)) << address;
    for (std::string_view address : {"https://a.example/\xc3\xa9", "https://a.example/\x7f", "https://a.example/\t",
                                     "http://127.0.0.1.example/", "http://127.0.0.1:80x/", "http://[::2]/",
                                     "http://127.0.0.1\\@evil.example/", "https//a.example", " https://a.example"})
        EXPECT_FALSE(is_usable_sign_in_address(address)) << address;
    // 128 characters is the longest code accepted. The code becomes part of the poll's path, so
    // dots, percent signs and slashes are kept out of it.
    EXPECT_TRUE(is_usable_sign_in_code(std::string(128, 'Z')));
    EXPECT_TRUE(is_usable_sign_in_code("Az09-_"));
    for (std::string_view code : {"a.b", "a%2f", "a b", "\xc3\xa9"}) EXPECT_FALSE(is_usable_sign_in_code(code)) << code;
}

// The build's own opener: the desktop's xdg-open found through PATH.
TEST(BrowserSignIn, TheBuiltInOpenerStartsXdgOpenWithThePage) {
    testing::TempFolder bin;
    testing::write_file(bin / "xdg-open",
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.args\"\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    testing::ScopedEnv env;
    // The folder with the script comes first, so it wins over a desktop's own xdg-open. The system
    // folders stay because the script itself needs mv.
    env.set("PATH", bin.path().string() + ":/usr/bin:/bin");
    {
        SignInRig rig(std::nullopt);
        // The rig's constructor installed the recording opener, so the built-in one has to be put
        // back after it and before the run.
        rig.worker->seams.open_page = built_in_account_seams().open_page;
        EXPECT_EQ(rig.run(), (Replies{browser_line, signed_in_ann}));
        // The script runs as a process of its own in real time, and the sign-in may finish before
        // it does. The rig's clock is no use here, so the wait uses the real one with a limit.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!std::filesystem::exists(bin / "xdg-open.args") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        // The script prints one line per argument, so this single line also shows that the page
        // was passed as one argument with nothing beside it.
        EXPECT_EQ(file_text(bin / "xdg-open.args"), rig.backend.base() + "/sign-in/test-code\n");
    }
    // PATH now names just a folder that doesn't exist, so xdg-open can't be found. The failure to
    // start it must reach the player as a failed sign-in, without a poll.
    env.set("PATH", (bin / "nothing").string());
    {
        SignInRig rig(std::nullopt);
        rig.worker->seams.open_page = built_in_account_seams().open_page;
        EXPECT_EQ(rig.run(),
                  (Replies{Reply::Print{"sign-in didn't work: couldn't open the browser: No such file or directory"}}));
        EXPECT_EQ(rig.polls(), 0u);
    }
}

}  // namespace
}  // namespace varlo
