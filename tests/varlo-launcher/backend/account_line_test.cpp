// The account line against the local HTTPS backend and a session file in a
// folder of the test's: which requests go out, with which header, and the
// one state each case ends in. Tokens are compared, never printed.

#include "varlo-launcher/backend/account_line.hpp"

#include <sys/stat.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using Online = AccountState::Online;

// One backend and one data folder for each case, so that the recorded requests and the session
// file of one case can't reach the next.
struct Rig {
    SecureBackend backend;
    testing::TempFolder data;

    // The mode matters as much as the content: a session file that others may read isn't used.
    // chmod sets it exactly, whatever the umask was when the file was written.
    void store_token(std::string_view content, mode_t mode = 0600) {
        testing::write_file(data / "session", content);
        EXPECT_EQ(::chmod((data / "session").c_str(), mode), 0);
    }
    // Makes a new agent for each call, so no connection is carried over from an earlier one.
    AccountState state() {
        HttpAgent agent(test_ca_file());
        return find_account_state(agent, backend.base(), data.path(), short_call_limits);
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> seen;
        for (const RecordedRequest& request : backend.requests()) seen.push_back(request.target);
        return seen;
    }
};

EndpointReply answer(int status, std::string body) {
    EndpointReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// One row is enough, since the player's own place comes in the separate "me" field.
const std::string leaderboard_target = "/ranked/lgduel/leaderboard?limit=1";

TEST(AccountLine, WithoutAUsableTokenOnlyTheHealthIsAsked) {
    {
        Rig rig;
        // No session file exists, so the health call alone decides between NotSignedIn and
        // Offline, and it carries no Authorization header.
        EXPECT_EQ(rig.state(), AccountState(AccountState::NotSignedIn{}));
        EXPECT_EQ(rig.targets(), std::vector<std::string>{"/health"});
        EXPECT_EQ(rig.backend.requests()[0].header("Authorization"), std::nullopt);
    }
    {
        Rig rig;
        rig.backend.stop();
        EXPECT_EQ(rig.state(), AccountState(AccountState::Offline{}));
    }
    {
        Rig rig;
        // A health reply with an error status counts the same as a backend that can't be reached.
        rig.backend.set_reply(Endpoint::health, answer(503, "down"));
        EXPECT_EQ(rig.state(), AccountState(AccountState::Offline{}));
    }
    for (mode_t mode : {mode_t{0600}, mode_t{0644}}) {
        Rig rig;
        // Only blanks in an owner-only file; a real token in one others may read.
        rig.store_token(mode == 0600 ? " \r\n\t\n" : "tok", mode);
        EXPECT_EQ(rig.state(), AccountState(AccountState::NotSignedIn{})) << std::oct << mode;
        EXPECT_EQ(rig.targets(), std::vector<std::string>{"/health"}) << std::oct << mode;
    }
}

TEST(AccountLine, ASignedInPlayerGetsNamePlaceAndRatingWithTheTokenOnBothCalls) {
    Rig rig;
    // The line end is trimmed from the token; the header below has to be exactly "Bearer tok-1".
    rig.store_token("tok-1\n");
    rig.backend.set_reply(Endpoint::leaderboard,
                          answer(200, R"({"players":[{"position":1,"name":"x","rating":2600,"peak":2650}],)"
                                      R"("me":{"position":4,"rating":1499.5,"provisional":false,"peak":null}})"));
    // Place 4 comes from "me", not from the first row of "players", and the rating 1499.5 is
    // rounded to 1500.
    EXPECT_EQ(rig.state(), AccountState(Online{4, "ann", "1500"}));
    EXPECT_EQ(rig.targets(), (std::vector<std::string>{"/me", leaderboard_target}));
    // Compares inside EXPECT_TRUE because EXPECT_EQ would print both values, and so the token, on
    // a failure.
    for (const RecordedRequest& request : rig.backend.requests())
        EXPECT_TRUE(request.header("Authorization") == std::optional<std::string>("Bearer tok-1")) << request.path;
}

TEST(AccountLine, OwnPlaceCases) {
    struct Case {
        const char* what;
        EndpointReply leaderboard;
        Online expected;
    };
    // A leaderboard that fails or can't be read costs only the place and the rating; the name from
    // /me stays and the player counts as signed in. "me" given twice is refused whole, although
    // the second one is well formed. A provisional rating gets a question mark, so 1480.2 shows as
    // "1480?", and it may come without a place.
    const Case cases[] = {
        {"leaderboard 503", answer(503, "{}"), {std::nullopt, "ann", ""}},
        {"me null", answer(200, R"({"players":[],"me":null})"), {std::nullopt, "ann", ""}},
        {"me missing", answer(200, R"({"players":[]})"), {std::nullopt, "ann", ""}},
        {"me twice", answer(200, R"({"me":null,"me":{"position":1,"rating":1,"provisional":false}})"),
         {std::nullopt, "ann", ""}},
        {"array form", answer(200, R"([[],[1,1500,false,null]])"), {std::nullopt, "ann", ""}},
        {"unsettled", answer(200, R"({"me":{"position":null,"rating":1480.2,"provisional":true}})"),
         {std::nullopt, "ann", "1480?"}},
        {"titled", answer(200, R"({"me":{"position":2,"rating":2251,"provisional":false,"peak":2310}})"),
         {2, "ann", "m \u00b7 2251"}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.store_token("tok");
        rig.backend.set_reply(Endpoint::leaderboard, c.leaderboard);
        EXPECT_EQ(rig.state(), AccountState(c.expected)) << c.what;
    }
}

TEST(AccountLine, RefusalsOfMe) {
    {
        Rig rig;
        rig.store_token("tok");
        // 401 is the one refusal that means the token is no longer good, so the state is
        // NotSignedIn and not Offline.
        rig.backend.set_reply(Endpoint::me, answer(401, R"({"error":"expired"})"));
        EXPECT_EQ(rig.state(), AccountState(AccountState::NotSignedIn{}));
        // No health or leaderboard call follows once /me has been refused.
        EXPECT_EQ(rig.targets(), std::vector<std::string>{"/me"});
        // The launcher never writes, renews or deletes the game's sign-in.
        Result<std::string> kept = read_whole_file(rig.data / "session");
        EXPECT_TRUE(kept && *kept == "tok");
        struct stat status {};
        ASSERT_EQ(::stat((rig.data / "session").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
    // Every other bad answer gives Offline: an error status even with a usable name in the body, a
    // body without "name", one with "name" twice, and a byte that isn't valid UTF-8. None of them
    // says anything about the token.
    for (const EndpointReply& me : {answer(500, R"({"name":"ann"})"), answer(403, ""), answer(200, R"({"nom":"x"})"),
                                    answer(200, R"({"name":"a","name":"b"})"), answer(200, "\xff")}) {
        Rig rig;
        rig.store_token("tok");
        rig.backend.set_reply(Endpoint::me, me);
        EXPECT_EQ(rig.state(), AccountState(AccountState::Offline{})) << me.status << " " << me.body;
        EXPECT_EQ(rig.targets(), std::vector<std::string>{"/me"});
    }
    Rig rig;
    rig.store_token("tok");
    // With a token stored, /me is the first call, so here it is the one that fails to connect.
    rig.backend.stop();
    EXPECT_EQ(rig.state(), AccountState(AccountState::Offline{}));
}

TEST(AccountLine, TheSpawnedWorkerReadsTheDataFolderOfHomeAndSendsOneState) {
    SecureBackend backend;
    testing::TempFolder home;
    testing::ScopedEnv env;
    // The worker gets only the backend's address, so the data folder and the test's certificate
    // file have to reach it through the environment, set before it is spawned.
    env.set("HOME", home.path().string());
    env.unset("LOCALAPPDATA");
    env.set(backend_ca_file_variable, test_ca_file());
    testing::write_file(home / ".varlo" / "session", "tok");
    ASSERT_EQ(::chmod((home / ".varlo" / "session").c_str(), 0600), 0);
    Result<Receiver<AccountState>> receiver = spawn_account_thread(backend.base());
    ASSERT_TRUE(receiver) << receiver.error();
    Waited<AccountState> state = receiver->receive_until(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    // Index 0 means that a state arrived; the 30 seconds only bound the wait.
    ASSERT_EQ(state.index(), 0u);
    // No leaderboard reply was set in this test, and the default one gives no place or rating.
    EXPECT_EQ(std::get<0>(state), AccountState(Online{std::nullopt, "ann", ""}));
}

}  // namespace
}  // namespace varlo::test
