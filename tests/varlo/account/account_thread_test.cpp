// The account thread end to end: requests sent as the main loop sends
// them, carried out against the local HTTPS backend, and the exact replies
// the main loop gets, in order, once the thread has ended.

#include "varlo/account/account_thread.hpp"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "tests/varlo/account/account_fixture.hpp"
#include "varlo/account/records/session_file.hpp"

namespace varlo {
namespace {

using Replies = std::vector<AccountReply>;
using Reply = AccountReply;
using Request = AccountRequest;
using test::Endpoint;

// Tests compare this text character for character, so a change of wording in the account code has
// to be made here too.
const std::string not_signed_in = "not signed in. type login to sign in through steam in your browser";

// The last field asks for console lines besides the board itself; with false a request prints
// nothing, not even on failure.
Request::Leaderboard printed_leaderboard() { return Request::Leaderboard{"lgduel", 20, true}; }

TEST(AccountThread, CheckSessionSignsInWithTheStoredToken) {
    test::AccountHarness account;
    account.stored_token = "tok";
    account.start();
    account.send(Request::CheckSession{});
    // The name comes from the local backend's built-in answer to /me, as this test sets no reply
    // of its own.
    EXPECT_EQ(account.finish(), (Replies{Reply::SignedIn{"ann"}}));
    std::vector<test::RecordedRequest> me = account.backend.requests_to("/me");
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me[0].header("authorization"), "Bearer tok");
}

TEST(AccountThread, ARefusedTokenIsForgottenAndThePlayerSignedOut) {
    test::AccountHarness account;
    account.stored_token = "old";
    // A 401 is the backend's refusal of the token and makes the thread drop it, unlike the 500 in
    // AnUnreachableBackendKeepsTheToken, which leaves it in place.
    account.backend.set_reply(Endpoint::me, test::answer(401, "{}"));
    account.start();
    account.send(Request::CheckSession{});
    // The token is gone: logout no longer has one.
    account.send(Request::SignOut{});
    // The backend answered (it refused the token): the player is online.
    EXPECT_EQ(account.finish(),
              (Replies{Reply::Print{not_signed_in}, Reply::SignedOut{true}, Reply::Print{"not signed in"}}));
    // Once, not twice: the refused check deletes the token, and the logout after it finds none and
    // so neither deletes nor asks the backend.
    EXPECT_EQ(account.session_deletes(), 1);
    EXPECT_TRUE(account.backend.requests_to("/auth/logout").empty());
}

TEST(AccountThread, ARefusedTokenWithSteamGoesOnToTheSignIn) {
    // Declared before the harness, so it is destroyed after it: the thread has been joined by the
    // time the log's folder goes.
    test::FakeSteam steam;
    test::AccountHarness account;
    account.with_steam = true;
    account.stored_token = "old";
    account.backend.set_reply(Endpoint::me, test::answer(401, "{}"));
    account.start();
    account.send(Request::CheckSession{});
    account.send(Request::SignIn{});
    // Both sign in through Steam; neither needs the browser.
    EXPECT_EQ(account.finish(), (Replies{Reply::SignedIn{"ann"}, Reply::SignedIn{"ann"}}));
    EXPECT_EQ(account.session_deletes(), 1);
    // One for the check, which falls through to Steam after the 401, and one for the login, which
    // signs in anew although the player already is signed in.
    EXPECT_EQ(account.backend.requests_to("/auth/steam").size(), 2u);
    EXPECT_TRUE(account.backend.requests_to("/auth/browser").empty());
    // The token from the Steam sign-in has replaced "old" on disk.
    EXPECT_EQ(read_session(account.data.path()), "test-token");
}

TEST(AccountThread, LoginSignsInThroughTheBrowserAndTheNextCheckUsesTheNewToken) {
    test::AccountHarness account;
    account.start();
    account.send(Request::SignIn{});
    // Queued while the login may still be running; the thread takes requests one after another, so
    // this check already finds the new token.
    account.send(Request::CheckSession{});
    EXPECT_EQ(account.finish(), (Replies{Reply::Print{"sign in through steam in your browser..."},
                                         Reply::SignedIn{"ann"}, Reply::SignedIn{"ann"}}));
    EXPECT_EQ(account.opener.opened, (std::vector<std::string>{account.backend.base() + "/sign-in/test-code"}));
    std::vector<test::RecordedRequest> me = account.backend.requests_to("/me");
    // Just the check asks /me; the browser sign-in gets its name without it. A second entry here
    // would mean the login had started to verify its own token.
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me[0].header("authorization"), "Bearer test-token");
    EXPECT_EQ(read_session(account.data.path()), "test-token");
}

// A failed Steam ticket isn't the end of a login: the reason is printed and the browser takes
// over. This code has no text of its own, so the message falls back to the bare number, "steam
// result 200".
TEST(AccountThread, GoesOnAfterASteamCodeWithoutAText) {
    test::FakeSteam steam("code=200");
    test::AccountHarness account;
    account.with_steam = true;
    account.start();
    account.send(Request::SignIn{});
    account.send(Request::SignOut{});
    EXPECT_EQ(
        account.finish(),
        (Replies{Reply::Print{"steam sign-in didn't work (steam couldn't make a ticket: steam result 200), trying "
                              "the browser"},
                 Reply::Print{"sign in through steam in your browser..."}, Reply::SignedIn{"ann"},
                 Reply::Print{"signed out"}, Reply::SignedOut{true}}));
    std::vector<test::RecordedRequest> logout = account.backend.requests_to("/auth/logout");
    // The logout carries the token won through the browser, which shows the session was fully set
    // up after the Steam failure.
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].header("authorization"), "Bearer test-token");
}

TEST(AccountThread, AnUnreachableBackendKeepsTheToken) {
    test::AccountHarness account;
    account.stored_token = "tok";
    // An error status counts as unreachable just as a dead connection does: the token may still be
    // good, so it is neither deleted nor forgotten.
    account.backend.set_reply(Endpoint::me, test::answer(500, "{}"));
    account.start();
    account.send(Request::CheckSession{});
    // The second check is the proof that the token is still in memory: without one it would print
    // the not-signed-in text and send no request.
    account.send(Request::CheckSession{});
    const Reply unreachable = Reply::Print{
        "can't reach the varlo backend (the backend said 500). you can still play offline and on lan"};
    EXPECT_EQ(account.finish(),
              (Replies{Reply::BackendUnreachable{}, unreachable, Reply::BackendUnreachable{}, unreachable}));
    EXPECT_EQ(account.session_deletes(), 0);
    std::vector<test::RecordedRequest> me = account.backend.requests_to("/me");
    ASSERT_EQ(me.size(), 2u);
    EXPECT_EQ(me[1].header("authorization"), "Bearer tok");
}

TEST(AccountThread, WithoutATokenOrSteamThePlayerIsNotSignedIn) {
    test::AccountHarness account;
    account.start();
    account.send(Request::CheckSession{});
    // Nothing was asked, so nothing answered.
    EXPECT_EQ(account.finish(), (Replies{Reply::Print{not_signed_in}, Reply::SignedOut{false}}));
    EXPECT_TRUE(account.backend.requests().empty());
}

// Three logouts: without a token, with a backend that answers, and with one that is gone.
// SignedOut carries whether the backend answered, which tells the last two apart.
TEST(AccountThread, LogoutTellsTheBackendOrSignsOutOnThisPcOnly) {
    {
        test::AccountHarness account;
        account.start();
        account.send(Request::SignOut{});
        // No SignedOut here: nobody was signed in, so the state doesn't change and the player gets
        // just the line.
        EXPECT_EQ(account.finish(), (Replies{Reply::Print{"not signed in"}}));
        EXPECT_EQ(account.session_deletes(), 0);
    }
    {
        test::AccountHarness account;
        account.stored_token = "tok";
        account.start();
        account.send(Request::SignOut{});
        EXPECT_EQ(account.finish(), (Replies{Reply::Print{"signed out"}, Reply::SignedOut{true}}));
        std::vector<test::RecordedRequest> logout = account.backend.requests_to("/auth/logout");
        ASSERT_EQ(logout.size(), 1u);
        EXPECT_EQ(logout[0].header("authorization"), "Bearer tok");
        EXPECT_EQ(account.session_deletes(), 1);
    }
    {
        test::AccountHarness account;
        account.stored_token = "tok";
        // Stopped before the thread starts, so the logout's connection fails. The token is deleted
        // all the same: a player must be able to sign out on this pc while offline.
        account.backend.stop();
        account.start();
        account.send(Request::SignOut{});
        EXPECT_EQ(account.finish(),
                  (Replies{Reply::Print{"couldn't reach the backend (can't reach the varlo backend); signed out on this pc only"},
                           Reply::Print{"signed out"}, Reply::SignedOut{false}}));
        EXPECT_EQ(account.session_deletes(), 1);
    }
}

// Each ticket request gets exactly one Ticket reply, empty when there is none, so whoever waits
// for it to join a server can go on. A missing token gives it silently, a backend failure prints
// its reason first.
TEST(AccountThread, JoinTicketsNeedATokenAndSayWhyTheyFailed) {
    // The two bytes given here are followed by zeros up to 32 bytes, so in hex the key is "dead"
    // and 60 zeros, 64 digits in all.
    const Key32 key = {0xde, 0xad};
    {
        test::AccountHarness account;
        account.start();
        account.send(Request::JoinTicket{key});
        EXPECT_EQ(account.finish(), (Replies{Reply::Ticket{std::nullopt}}));
        EXPECT_TRUE(account.backend.requests().empty());
    }
    {
        test::AccountHarness account;
        account.stored_token = "tok";
        account.backend.set_reply(Endpoint::join_ticket, test::answer(503, "{}"));
        account.start();
        account.send(Request::JoinTicket{key});
        EXPECT_EQ(account.finish(),
                  (Replies{Reply::Print{"couldn't get a sign-in ticket (the backend said 503); joining as not signed in"},
                           Reply::Ticket{std::nullopt}}));
    }
    {
        test::AccountHarness account;
        account.stored_token = "tok";
        account.hardware_id = std::string(64, 'c');
        account.backend.set_reply(Endpoint::join_ticket, test::answer(200, R"({"ticket":"v1.signed"})"));
        account.start();
        account.send(Request::JoinTicket{key});
        EXPECT_EQ(account.finish(), (Replies{Reply::Ticket{"v1.signed"}}));
        std::vector<test::RecordedRequest> ticket = account.backend.requests_to("/auth/ticket");
        ASSERT_EQ(ticket.size(), 1u);
        // Compared as a string, so the order of the fields and the absence of spaces count too.
        // The hardware id goes out as it came from the seam.
        EXPECT_EQ(ticket[0].body, R"({"key":"dead)" + std::string(60, '0') + R"(","hwid":")" + std::string(64, 'c') + R"("})");
        EXPECT_EQ(ticket[0].header("authorization"), "Bearer tok");
        EXPECT_EQ(ticket[0].header("content-type"), "application/json");
    }
}

TEST(AccountThread, PrintsTheLeaderboardLinesAndSendsTheBoard) {
    test::AccountHarness account;
    account.backend.set_reply(Endpoint::leaderboard, test::answer(200, R"({"players":[]})"));
    account.start();
    account.send(printed_leaderboard());
    // The console lines come first and the board last, also when it is empty. Without a token the
    // closing line invites the player to sign in, and the request goes out with no authorization
    // header.
    EXPECT_EQ(account.finish(),
              (Replies{Reply::Print{"leaderboard \u00b7 lgduel"},
                       Reply::Print{"  nobody yet: players show here once their rating is settled (no \"?\")"},
                       Reply::Print{"you: sign in to see your place"}, Reply::Leaderboard{Leaderboard{}}}));
    std::vector<test::RecordedRequest> asked = account.backend.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].target, "/ranked/lgduel/leaderboard?limit=20");
    EXPECT_EQ(asked[0].header("authorization"), std::nullopt);
}

TEST(AccountThread, RatingTextsRoundHoldAndTakeTheTitleFromThePeak) {
    test::AccountHarness account;
    account.stored_token = "tok";
    // A player's row is rank, name, rating and peak; the own place is rank, rating, whether it is
    // unsettled, and peak. The values sit on edges: 1499.5 rounds up to 1500, 65535.9 is held at
    // 65535 and -4 at 0. Titles follow the peak, not the rating: bob's 2199.9 earns none despite
    // his rating, while a peak of 2500 gives gm to a player shown with 0.
    const std::string body =
        R"({"players":[[1,"ann",1499.5,null],[2,"bob",65535.9,2199.9],[3,"cy",2251,2251],)"
        R"([1000,"a name of sixteen",-4,2500],[5,"\u00e9l\u00e8ve",1,null]],"me":[7,1480.4,true,2412]})";
    account.backend.set_reply(Endpoint::leaderboard, test::answer(200, body));
    account.start();
    account.send(printed_leaderboard());
    Replies replies = account.finish();
    // The heading, five players, the own place and the board; the first seven are the console
    // lines compared below.
    ASSERT_EQ(replies.size(), 8u);
    const Replies lines(replies.begin(), replies.begin() + 7);
    // Ranks are padded to three places after two spaces, names to twelve characters before two
    // more. Longer ones push the line out and aren't cut: 1000 and the name of 17 characters.
    // Padding counts characters, not bytes: the accented name has 5 characters in 7 bytes and gets
    // 7 spaces of padding like any other of that length.
    EXPECT_EQ(lines, (Replies{Reply::Print{"leaderboard \u00b7 lgduel"}, Reply::Print{"    1  ann           1500"},
                              Reply::Print{"    2  bob           65535"}, Reply::Print{"    3  cy            cm \u00b7 2251"},
                              Reply::Print{"  1000  a name of sixteen  gm \u00b7 0"},
                              Reply::Print{"    5  \u00e9l\u00e8ve         1"},
                              Reply::Print{"you: #7 \u00b7 im \u00b7 1480?"}}));
    EXPECT_EQ(account.backend.requests()[0].header("authorization"), "Bearer tok");

    test::AccountHarness unsettled;
    unsettled.backend.set_reply(Endpoint::leaderboard,
                                test::answer(200, R"({"players":[],"me":{"rating":1480,"provisional":true}})"));
    unsettled.start();
    unsettled.send(printed_leaderboard());
    replies = unsettled.finish();
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[2], Reply(Reply::Print{"you: 1480? (not on the leaderboard until your rating is settled)"}));
}

TEST(AccountThread, AFailedMenuRefreshSendsNothing) {
    test::AccountHarness account;
    account.backend.set_reply(Endpoint::leaderboard, test::answer(500, "{}"));
    account.start();
    // This one fails as well, but asks for no lines, so the single reply below belongs to the
    // second request. Neither failure sends a board.
    account.send(Request::Leaderboard{"lgduel", 20, false});
    account.send(printed_leaderboard());
    EXPECT_EQ(account.finish(), (Replies{Reply::Print{"can't get the leaderboard (the backend said 500)"}}));
}

TEST(AccountThread, BackendTextsReachTheConsoleSafeAndShort) {
    test::AccountHarness account;
    const std::string long_name(1000, 'n');
    // The JSON reader turns these escapes into a real newline and a real escape character. Printed
    // raw, they would break the line or steer a terminal, so they are expected back as the visible
    // text \x0a and \x1b.
    account.backend.set_reply(
        Endpoint::leaderboard,
        test::answer(200, R"({"players":[[1,"a\nb\u001b[2J",1500,null],[2,")" + long_name + R"(",1500,null]]})"));
    account.backend.set_reply(Endpoint::me, test::answer(200, R"({"name":")" + long_name + R"(\u0007"})"));
    account.start();
    account.send(printed_leaderboard());
    account.send(Request::Leaderboard{"x", 20, true});
    Replies replies = account.finish();
    // Only the heading and the two player lines matter here; what follows them, from either
    // request, is left open.
    ASSERT_GE(replies.size(), 3u);
    EXPECT_EQ(replies[1], Reply(Reply::Print{"    1  a\\x0ab\\x1b[2J  1500"}));
    // Refers into replies, which is assigned anew further down, so it must not be used after that.
    const auto& cut = std::get<Reply::Print>(replies[2].value).text;
    EXPECT_TRUE(cut.starts_with("    2  " + std::string(300, 'n') + "...")) << cut;
    // The prefix of 7, the cut name of 300, three dots and "  1500" make 316.
    EXPECT_LT(cut.size(), 330u);

    // A reader's message quoting the body: escaped and cut too.
    test::AccountHarness garbled;
    // A string where a list belongs makes the reader fail with a message that quotes the value, so
    // backend text also reaches the console by way of an error.
    garbled.backend.set_reply(Endpoint::leaderboard,
                              test::answer(200, R"({"players":"\u001b[2J)" + long_name + R"("})"));
    garbled.start();
    garbled.send(printed_leaderboard());
    replies = garbled.finish();
    ASSERT_EQ(replies.size(), 1u);
    const auto& text = std::get<Reply::Print>(replies[0].value).text;
    EXPECT_TRUE(text.starts_with("can't get the leaderboard (bad reply: invalid type: string \"\\x1b[2J")) << text;
    EXPECT_TRUE(text.ends_with("...)")) << text;
    // The 27 characters up to the bracket, a message cut at 300 and "...)" make 331.
    EXPECT_LT(text.size(), 340u);
}

TEST(AccountThread, EveryTrailingSlashOfTheBackendIsDropped) {
    test::AccountHarness account;
    account.stored_token = "tok";
    account.start();
    // Each request has a different number of slashes after the base. One left over would show in
    // the recorded target as "//me".
    account.send(Request::CheckSession{}, account.backend.base() + "//");
    account.send(Request::Leaderboard{"lgduel", 5, false}, account.backend.base() + "/");
    account.send(Request::JoinTicket{Key32{}}, account.backend.base() + "///");
    Replies replies = account.finish();
    // One reply for each request: the leaderboard is asked for without lines, so it sends the
    // board alone.
    ASSERT_EQ(replies.size(), 3u);
    std::vector<std::string> targets;
    for (const test::RecordedRequest& request : account.backend.requests()) targets.push_back(request.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/me", "/ranked/lgduel/leaderboard?limit=5", "/auth/ticket"}));
}

TEST(AccountThread, ARequestSentDuringStartUpIsAnsweredAfterIt) {
    test::AccountHarness account;
    std::promise<void> sent;
    // Shared, because the lambda holding it is copied along with the seams, and a plain
    // std::future can't be copied.
    std::shared_future<void> may_go_on = sent.get_future().share();
    AccountSeams seams = account.seams();
    seams.read_session = [may_go_on] {
        // Holds the thread inside its start-up until the request is in the channel. Without the
        // wait the thread could be ready first, and the test would pass without trying the case.
        may_go_on.wait();
        return std::optional<std::string>("tok");
    };
    account.start(seams);
    account.send(Request::CheckSession{});
    sent.set_value();
    EXPECT_EQ(account.finish(), (Replies{Reply::SignedIn{"ann"}}));
}

TEST(AccountThread, EndsWhenTheRequestsCloseAndShutsSteamDownOnce) {
    test::FakeSteam steam;
    test::AccountHarness account;
    account.with_steam = true;
    account.stored_token = "tok";
    account.start();
    account.send(Request::CheckSession{});
    // Pumped while idle too: wait for a few passes with nothing to do.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls the log with a limit of 20 seconds, so a thread that no longer pumps Steam while idle
    // fails the check below and doesn't hang the test.
    while (steam.count("SteamAPI_ManualDispatch_RunFrame") < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(steam.count("SteamAPI_ManualDispatch_RunFrame"), 3u);
    EXPECT_EQ(account.finish(), (Replies{Reply::SignedIn{"ann"}}));
    // Asked after finish(): the shutdown is logged as the thread ends, and the join makes sure the
    // log is complete. It must also be the last line, as no Steam call may follow it.
    EXPECT_EQ(steam.count("SteamAPI_Shutdown"), 1u);
    EXPECT_EQ(steam.calls().back(), "SteamAPI_Shutdown");
    EXPECT_EQ(steam.count("SteamAPI_InitFlat"), 1u);
}

TEST(AccountThread, StartsWithoutAWordWhenSteamIsNotRunning) {
    test::FakeSteam steam("init=1");
    test::AccountHarness account;
    account.with_steam = true;
    account.start();
    account.send(Request::CheckSession{});
    // Without Steam the player is told only that they are not signed in.
    EXPECT_EQ(account.finish(), (Replies{Reply::Print{not_signed_in}, Reply::SignedOut{}}));
    // The failed start is the one call logged: neither a pump nor a shutdown follows it.
    EXPECT_EQ(steam.calls().size(), 1u);
}

}  // namespace
}  // namespace varlo
