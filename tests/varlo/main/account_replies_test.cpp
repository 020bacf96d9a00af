// The account thread's replies as the main loop takes them: on a whole
// client on fakes, with the test holding the thread's far ends and the
// frame's start set by hand so the join deadline is exact.

#include "varlo/online/account_replies.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/connection_commands.hpp"
#include "varlo/main/frame_loop.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;
using Reply = AccountReplyKinds;

// step_at results are compared as whole lists of lines, so this text has to match the printed line
// to the letter.
constexpr std::string_view deadline_line = "the varlo backend didn't answer: joining as not signed in";

// The second row and the own place leave some optional fields empty, so comparing whole boards
// covers missing values as well as set ones. It also differs from a default Leaderboard, which
// lets a test tell a replaced board from a kept one.
const Leaderboard board{{LeaderboardRow{1, "top", 2100.5, 2200.0}, LeaderboardRow{2, "next", 1900.0, std::nullopt}},
                        MyPlace{std::nullopt, 1500.0, true, std::nullopt}};

// Drives account_replies_step directly instead of running frames: a test sends replies into the
// channel, picks the time of the step, then reads what changed in the app, the menu screen and the
// command queue.
class AccountReplies : public ::testing::Test {
protected:
    // Also called by hand inside a table test to get a fresh app for each case, so everything a
    // test depends on has to be set again here.
    void SetUp() override {
        app = harness.started();
        ASSERT_NE(app, nullptr);
        start = harness.clock.now();
        app->frame_start = start;
        // The tests dereference menu_screen without running a frame, so a screen is put in place
        // by hand.
        app->menu_screen = create_menu_screen(start, "");
        add_connection_commands(handlers);
        // Requests already queued by the start are thrown away; otherwise signed_in_connect would
        // receive one of those instead of its own ticket request.
        while (harness.account_requests->try_receive()) {
        }
    }

    // A failed ASSERT in here leaves only this helper: the failure is recorded, but the test that
    // called it goes on.
    void reply(AccountReply message) { ASSERT_TRUE(harness.account_replies->send(std::move(message))); }

    // The step at `at` after the start; the console lines it printed.
    std::vector<std::string> step_at(std::chrono::nanoseconds at) {
        // The old line count marks where the new lines begin, which holds as long as the step only
        // appends to the console.
        const std::size_t before = console_lines(*app).size();
        // The time is counted from start and not from the previous step: step_at(2s) followed by
        // step_at(3001ms) are 1001 ms apart.
        app->frame_start = start + at;
        account_replies_step(*app);
        std::vector<std::string> lines = console_lines(*app);
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // A signed-in connect to `address` at `at`; the public key the ticket
    // was asked for.
    Key32 signed_in_connect(const std::string& address, std::chrono::nanoseconds at = 0ns) {
        // Setting the flag directly makes the connect ask for a ticket without the console line
        // and name change a SignedIn reply would bring.
        app->signed_in = true;
        app->frame_start = start + at;
        handlers.at("connect")(*app, GameCommand{"connect", {address}});
        // Taking the request straight away leaves the channel empty, so a second connect in the
        // same test finds its own request and key here.
        std::optional<AccountTask> task = harness.account_requests->try_receive();
        // ASSERT macros can't be used in a function that returns a value, so a missing or
        // different request is recorded as a failure and an empty key is returned rather than
        // dereferencing nothing.
        EXPECT_TRUE(task.has_value());
        if (!task) return {};
        const auto* ticket = std::get_if<AccountRequestKinds::JoinTicket>(&task->request.value);
        EXPECT_NE(ticket, nullptr);
        return ticket != nullptr ? ticket->key : Key32{};
    }

    // Copies the queue into a vector so that its whole content and order can be compared with a
    // literal list.
    std::vector<GameCommand> queued() const { return {app->commands.begin(), app->commands.end()}; }

    // Declared before app, and so destroyed after it: the app runs on the harness's fakes until
    // its own destructor is done.
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    Instant start{};
    GameCommandHandlers handlers;
};

TEST_F(AccountReplies, SigningInPrintsTheNameSetsItAndAsksForTheLeaderboard) {
    // The odd spacing shows that a Print reply reaches the console untrimmed, and the expected
    // list shows that replies are handled in the order they were sent.
    reply(Reply::Print{"  a line  as it came "});
    reply(Reply::SignedIn{"Ann"});
    EXPECT_EQ(step_at(0ns), (std::vector<std::string>{"  a line  as it came ", "signed in as Ann"}));
    EXPECT_EQ(app->console[app->cvars.name].value, "Ann");
    EXPECT_EQ(app->menu_screen->account_status, (AccountStatus{AccountStatus::State::signed_in, "Ann", true}));
    EXPECT_TRUE(app->menu_screen->leaderboard_wanted);
    EXPECT_TRUE(app->signed_in);
}

// A backend's name cannot end the console line, forge another or reach a
// terminal as an escape; the rest of it stays as it was.
TEST_F(AccountReplies, TheBackendsNameLosesItsControlCharacters) {
    struct Case {
        std::string sent;
        std::string kept;
    };
    // The escape byte goes but the printable "[2J" after it stays. The pair c2 9b is one control
    // character in UTF-8 and goes as a whole, as does 7f. A byte that isn't valid UTF-8 becomes
    // the replacement character ef bf bd, while spaces, the backslash and the two-byte ë are kept.
    for (const Case& c : {Case{"A\x1b[2Jnn", "A[2Jnn"}, Case{"two\nlines\r", "twolines"},
                          Case{"c1\xc2\x9b" "x\x7f", "c1x"}, Case{" spaced \\ name ", " spaced \\ name "},
                          Case{"bad\xff", "bad\xef\xbf\xbd"}, Case{"Zoë", "Zoë"}}) {
        reply(Reply::SignedIn{c.sent});
        EXPECT_EQ(step_at(0ns), std::vector<std::string>{"signed in as " + c.kept}) << c.sent;
        EXPECT_EQ(app->console[app->cvars.name].value, c.kept);
        EXPECT_EQ(app->menu_screen->account_status.name, c.kept);
    }
}

TEST_F(AccountReplies, SigningOutAndAnUnreachableBackend) {
    reply(Reply::SignedIn{"Ann"});
    reply(Reply::Leaderboard{board});
    (void)step_at(0ns);
    // Signing in raised this flag, so it is lowered here; the checks below then show that an
    // unreachable backend leaves it down and signing out raises it again.
    app->menu_screen->leaderboard_wanted = false;

    reply(Reply::BackendUnreachable{});
    EXPECT_TRUE(step_at(0ns).empty());
    EXPECT_EQ(app->menu_screen->account_status.state, AccountStatus::State::offline);
    // Losing the backend changes the shown status only: the player stays signed in and the last
    // leaderboard stays up.
    EXPECT_TRUE(app->signed_in);
    EXPECT_EQ(app->menu_screen->last_leaderboard, board);
    EXPECT_FALSE(app->menu_screen->leaderboard_wanted);

    reply(Reply::SignedOut{});
    EXPECT_TRUE(step_at(0ns).empty());
    EXPECT_EQ(app->menu_screen->account_status.state, AccountStatus::State::not_signed_in);
    EXPECT_FALSE(app->signed_in);
    EXPECT_TRUE(app->menu_screen->leaderboard_wanted);
    // Signing out doesn't undo the name that signing in set.
    EXPECT_EQ(app->console[app->cvars.name].value, "Ann");
}

TEST_F(AccountReplies, ALeaderboardReplacesThePreviousOne) {
    reply(Reply::Leaderboard{board});
    // Both boards are taken in one step and the later one wins outright: an empty board clears the
    // rows instead of being merged with them.
    reply(Reply::Leaderboard{Leaderboard{}});
    (void)step_at(0ns);
    EXPECT_EQ(app->menu_screen->last_leaderboard, Leaderboard{});
}

// The replies are taken before the deadline is looked at, so a ticket
// taken in the first frame past it still counts; the deadline itself is
// not yet past.
TEST_F(AccountReplies, ATicketCountsUntilTheFirstFramePastTheDeadline) {
    struct Case {
        std::chrono::nanoseconds at;
        bool replied;                       // a Ticket reply waits for the step
        std::optional<std::string> ticket;  // the reply's ticket
        bool line;                          // the deadline's line printed
    };
    // The connect is made at 0, so its deadline is 3 s. A ticket waiting at 2900 ms or at 3001 ms
    // is used, and neither prints the line. A reply without a ticket at 1 s lets the join go ahead
    // at once, also silently. Only 3001 ms with no reply at all prints the line and joins without
    // a ticket.
    for (const Case& c : {Case{2900ms, true, "tk", false}, Case{3001ms, true, "tk", false},
                          Case{1s, true, std::nullopt, false}, Case{3001ms, false, std::nullopt, true}}) {
        // A new app for each case: a prepared connect or queued command left by the case before
        // would upset the checks below, which expect exactly one command.
        SetUp();
        const Key32 key = signed_in_connect("127.0.0.1:27960");
        if (c.replied) reply(Reply::Ticket{c.ticket});
        EXPECT_EQ(step_at(c.at), c.line ? std::vector<std::string>{std::string(deadline_line)}
                                        : std::vector<std::string>{})
            << c.at.count();
        EXPECT_FALSE(app->pending_join.has_value()) << c.at.count();
        EXPECT_FALSE(app->awaiting_join_ticket);
        ASSERT_TRUE(app->prepared_connect.has_value()) << c.at.count();
        EXPECT_EQ(app->prepared_connect->keys.public_key, key);
        EXPECT_EQ(app->prepared_connect->ticket, c.ticket);
        // The step doesn't connect by itself. It queues the same connect command again, and the
        // prepared keys and ticket are there for that second run to pick up.
        EXPECT_EQ(queued(), (std::vector<GameCommand>{{"connect", {"127.0.0.1:27960"}}}));
    }
}

// Only a frame later than the deadline joins without the ticket.
TEST_F(AccountReplies, AtTheDeadlineItselfTheJoinStillWaits) {
    (void)signed_in_connect("127.0.0.1:27960");
    EXPECT_TRUE(step_at(3s).empty());
    EXPECT_TRUE(app->pending_join.has_value());
    EXPECT_FALSE(app->prepared_connect.has_value());
    EXPECT_TRUE(app->commands.empty());
}

// Passing the deadline uses up the pending join, so the late ticket finds nothing to attach to:
// the prepared connect keeps its missing ticket and no second connect is queued.
TEST_F(AccountReplies, ATicketAfterTheJoinWentAheadIsDropped) {
    const Key32 key = signed_in_connect("127.0.0.1:27960");
    EXPECT_EQ(step_at(3001ms), std::vector<std::string>{std::string(deadline_line)});
    reply(Reply::Ticket{"late"});
    EXPECT_TRUE(step_at(3100ms).empty());
    ASSERT_TRUE(app->prepared_connect.has_value());
    EXPECT_EQ(app->prepared_connect->keys.public_key, key);
    EXPECT_EQ(app->prepared_connect->ticket, std::nullopt);
    EXPECT_EQ(app->commands.size(), 1u);
}

TEST_F(AccountReplies, ASecondConnectReplacesTheWaitingJoin) {
    (void)signed_in_connect("127.0.0.1:1111");
    // The second join's deadline is 3.5 s, so the step at 3200 ms is past the first join's 3 s but
    // not past this one's.
    const Key32 second = signed_in_connect("127.0.0.1:2222", 500ms);
    reply(Reply::Ticket{"tk"});
    (void)step_at(3200ms);
    ASSERT_TRUE(app->prepared_connect.has_value());
    EXPECT_EQ(app->prepared_connect->keys.public_key, second);
    // One command only: the first address was dropped with its join and is never queued.
    EXPECT_EQ(queued(), (std::vector<GameCommand>{{"connect", {"127.0.0.1:2222"}}}));
}

TEST_F(AccountReplies, ANewPreparedConnectTakesThePlaceOfAWaitingOne) {
    PreparedConnect waiting;
    waiting.keys = generate_keypair();
    waiting.ticket = "old";
    app->prepared_connect = waiting;
    const KeyPair keys = generate_keypair();
    // The pending join is set by hand with known keys, so the test can check that the public key,
    // the secret and the ticket are all replaced together and none is left from the old one.
    app->pending_join = PendingJoin{"here", keys, start + 3s};
    reply(Reply::Ticket{"new"});
    (void)step_at(1s);
    ASSERT_TRUE(app->prepared_connect.has_value());
    EXPECT_EQ(app->prepared_connect->keys.public_key, keys.public_key);
    EXPECT_EQ(app->prepared_connect->keys.secret, keys.secret);
    EXPECT_EQ(app->prepared_connect->ticket, "new");
}

TEST_F(AccountReplies, ATicketWithoutAWaitingJoinChangesNothing) {
    reply(Reply::Ticket{"stray"});
    EXPECT_TRUE(step_at(0ns).empty());
    EXPECT_FALSE(app->prepared_connect.has_value());
    EXPECT_TRUE(app->commands.empty());
}

// With the account thread gone a join still goes ahead at its deadline.
TEST_F(AccountReplies, AClosedReplyChannelLeavesTheDeadline) {
    (void)signed_in_connect("127.0.0.1:27960");
    harness.account_replies->close();
    // A closed channel is neither an error nor an answer: at 2 s nothing is printed, and the join
    // goes on waiting for its deadline.
    EXPECT_TRUE(step_at(2s).empty());
    EXPECT_EQ(step_at(3001ms), std::vector<std::string>{std::string(deadline_line)});
    EXPECT_EQ(app->commands.size(), 1u);
}

// In a whole frame both replies are handled, in order, and the ticket's
// connect runs in that frame's game-command step with the ticket's keys.
TEST(AccountRepliesInFrames, TwoRepliesInOneFrameAndTheTicketsJoinInTheSameFrame) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    GameCommandHandlers handlers;
    add_connection_commands(handlers);
    // The replies are sent after this frame, so the next one finds both of them waiting together.
    ASSERT_TRUE(run_frame(*app, handlers).has_value());

    ASSERT_TRUE(harness.account_replies->send(Reply::SignedIn{"Ann"}));
    ASSERT_TRUE(harness.account_replies->send(Reply::Leaderboard{board}));
    harness.clock.advance(16ms);
    ASSERT_TRUE(run_frame(*app, handlers).has_value());
    const std::vector<std::string> lines = console_lines(*app);
    // The console also holds what the start printed, so the line is counted instead of comparing
    // the whole list.
    EXPECT_EQ(std::ranges::count(lines, "signed in as Ann"), 1);
    EXPECT_EQ(app->menu_screen->last_leaderboard, board);
    EXPECT_TRUE(app->signed_in);

    // The handler is called between frames, so the join is already pending when the next frame
    // takes the ticket.
    handlers.at("connect")(*app, GameCommand{"connect", {"127.0.0.1:27960"}});
    ASSERT_TRUE(app->pending_join.has_value());
    ASSERT_TRUE(harness.account_replies->send(Reply::Ticket{"tk"}));
    harness.clock.advance(16ms);
    ASSERT_TRUE(run_frame(*app, handlers).has_value());
    EXPECT_FALSE(app->pending_join.has_value());
    // Empty again because the queued connect has consumed it within the same frame. If the
    // game-command step ran before the replies, the prepared connect and the command would both
    // still be waiting here.
    EXPECT_FALSE(app->prepared_connect.has_value());
    EXPECT_NE(online_client(app->server_view), nullptr);
    EXPECT_TRUE(app->commands.empty());
}

// The menu header says "online" only once the backend answered since it
// last failed: not signed in without a session asks nothing of it, and a
// logout it never heard is no answer either.
TEST(AccountHeader, OnlineOnlyAfterAnAnswerOfTheBackend) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started({"--menu"});
    ASSERT_NE(app, nullptr);
    const GameCommandHandlers none;
    // Sends the reply, if there is one, runs two frames and returns the first known status text
    // found among the drawn widgets. The app is shared between calls, so each result builds on the
    // replies before it.
    const auto header_after = [&](std::optional<AccountReply> message) {
        if (message) {
            EXPECT_TRUE(harness.account_replies->send(std::move(*message)));
        }
        // The second frame gives a reply taken in the first one time to reach the drawn header.
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(run_frame(*app, none).has_value());
        for (const char* status : {"online \u00b7 not signed in (login in the console)",
                                   "offline \u00b7 not signed in (login in the console)",
                                   "offline \u00b7 varlo servers not reachable", "connecting..."}) {
            if (ui::find_widget(*app->ui, status) != nullptr) return std::string(status);
        }
        return std::string("no status");
    };
    const std::string online = "online \u00b7 not signed in (login in the console)";
    const std::string not_online = "offline \u00b7 not signed in (login in the console)";
    // The flag in SignedOut tells whether the backend answered. With false the header stays
    // offline; the leaderboard turns it online, the failure turns it offline, a logout with false
    // leaves it there with the other text, and only true brings it back online.
    EXPECT_EQ(header_after(Reply::SignedOut{false}), not_online) << "no session: nothing was asked";
    EXPECT_EQ(header_after(std::nullopt), not_online) << "the leaderboard it asked for never came";
    EXPECT_EQ(header_after(Reply::Leaderboard{board}), online);
    EXPECT_EQ(header_after(Reply::BackendUnreachable{}), "offline \u00b7 varlo servers not reachable");
    EXPECT_EQ(header_after(Reply::SignedOut{false}), not_online) << "a logout the backend never heard";
    EXPECT_EQ(header_after(Reply::SignedOut{true}), online);
}

}  // namespace
}  // namespace varlo
