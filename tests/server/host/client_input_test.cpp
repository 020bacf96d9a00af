/*
 * Feeds encoded input messages and voice payloads to the host as if they came from client 0 and
 * checks what changes. Input messages go through handle_client_input, which records the snapshot
 * ack and view time and, for a spectator, flies the camera by the numbered commands. Voice goes
 * through handle_client_voice, which relays it to other clients subject to cvars, distance and a
 * token budget. The camera tests often compare two separate runs instead of fixed coordinates, so
 * they do not depend on the flying speed.
 */
#include "server/host/client_input.hpp"
#include "server/sim/player_commands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/wire.hpp"
#include "common/cvar.hpp"
#include "server/host/spectating.hpp"
#include "tests/server/host/host_fixture.hpp"

namespace varlo::test {
namespace {

// Uses the game's own writer, so the tests also pass through decoding. The view time defaults to
// 0, which clears the player's view time.
std::vector<std::uint8_t> input(std::optional<std::uint32_t> ack, std::vector<NumberedCmd> commands,
                                std::uint64_t view_time = 0) {
    return write_input_message(InputMessage{.antilag_time = view_time, .ack = ack, .commands = std::move(commands)});
}

NumberedCmd forward_command(std::uint32_t number, std::uint32_t duration_us, float yaw = 0) {
    return NumberedCmd{.number = number, .cmd = UserCmd{.duration_us = duration_us, .yaw = yaw, .forward = 127}};
}

// An empty first ack means that the client has not acknowledged anything before the second.
struct AckCase {
    const char* name;
    std::optional<std::uint32_t> first;
    std::uint32_t second;
    std::uint32_t expected;
};

class SnapshotAckTest : public ::testing::TestWithParam<AckCase> {};

// Newer is judged by the distance forward modulo 2^32, not by the larger number. From 4294967280
// to 2 is 18 steps forward, so 2 is taken. From 0x80000001 to 1 is exactly half the number space,
// which counts as old.
TEST_P(SnapshotAckTest, KeepsTheNewestAcrossTheWrap) {
    ConnectedHost setup(1);
    Host& host = setup.server.host;
    if (GetParam().first) {
        handle_client_input(host, setup.server.game, setup.server.console, 0, input(GetParam().first, {}));
    }
    handle_client_input(host, setup.server.game, setup.server.console, 0, input(GetParam().second, {}));
    EXPECT_EQ(host.clients[0].snapshots.has_ack, 1);
    EXPECT_EQ(host.clients[0].snapshots.acked, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Acks, SnapshotAckTest,
                         ::testing::Values(AckCase{"first", std::nullopt, 7, 7}, AckCase{"older_ignored", 10, 5, 10},
                                           AckCase{"equal_taken", 10, 10, 10},
                                           AckCase{"wrap_taken", 4294967280u, 2, 2},
                                           AckCase{"half_space_back_ignored", 0x8000'0001u, 1, 0x8000'0001u}),
                         [](const auto& item) { return std::string(item.param.name); });

// An empty command list does not stop the view time from being taken: 55 gives way to 99, while
// the player stays in place.
TEST(ClientInput, MessageWithoutCommandsOnlyRecordsTheAck) {
    ConnectedHost setup(1);
    Player& runner = setup.put_player(0);
    runner.view_time = 55;
    const MoveState before = runner.move;
    handle_client_input(setup.server.host, setup.server.game, setup.server.console, 0, input(3, {}, 99));
    EXPECT_EQ(setup.server.host.clients[0].snapshots.acked, 3u);
    EXPECT_EQ(runner.view_time, 99u);
    EXPECT_EQ(runner.move.origin, before.origin);
}

// Zero on the wire stands for no view time, so the old value must go instead of being kept or
// replaced by 0.
TEST(ClientInput, ViewTimeZeroClearsThePlayersViewTime) {
    ConnectedHost setup(1);
    Player& runner = setup.put_player(0);
    runner.view_time = 1234;
    handle_client_input(setup.server.host, setup.server.game, setup.server.console, 0, input(std::nullopt, {}));
    EXPECT_EQ(runner.view_time, std::nullopt);
}

TEST(ClientInput, UnacceptedMessageIsDroppedWhole) {
    ConnectedHost setup(1);
    std::vector<std::uint8_t> bytes = input(8, {});
    // One missing byte makes the message unreadable, and the ack of 8 near its start must not be
    // recorded either.
    bytes.pop_back();
    handle_client_input(setup.server.host, setup.server.game, setup.server.console, 0, bytes);
    EXPECT_EQ(setup.server.host.clients[0].snapshots.has_ack, 0);
}

// A host of its own with one spectator whose camera starts at a fixed eye position. Two runs
// therefore start alike, and equal positions at the end mean that their commands had the same
// effect.
struct CameraRun {
    ConnectedHost setup{1};
    SpectatorState& spectator() { return setup.server.host.clients[0].spectator; }

    CameraRun() {
        setup.put_spectator(0);
        spectator().camera = camera_at_eye(Vec3{0, 0, 100}, 0);
    }
    void send(std::vector<NumberedCmd> commands) {
        handle_client_input(setup.server.host, setup.server.game, setup.server.console, 0,
                            input(std::nullopt, std::move(commands)));
    }
};

// One second of movement is cut to 200 ms and so ends where a 200 ms command does. The check
// against the starting position makes sure that the camera moved at all, since two cameras
// standing still would also agree.
TEST(SpectatorCamera, LongCommandMovesAsTheLongestAllowed) {
    CameraRun cut;
    cut.send({forward_command(1, 1'000'000)});
    CameraRun longest;
    longest.send({forward_command(1, 200'000)});
    EXPECT_NE(cut.spectator().camera.origin, camera_at_eye(Vec3{0, 0, 100}, 0).origin);
    EXPECT_EQ(cut.spectator().camera.origin, longest.spectator().camera.origin);
    EXPECT_EQ(cut.spectator().last_command, 1u);
}

TEST(SpectatorCamera, NonFiniteYawFliesWithLevelAngles) {
    CameraRun nan_yaw;
    NumberedCmd bad = forward_command(1, 100'000, std::numeric_limits<float>::quiet_NaN());
    // The pitch is valid by itself but is discarded with the bad yaw: the run must end where one
    // with both angles at zero does.
    bad.cmd.pitch = 45;
    nan_yaw.send({bad});
    CameraRun level;
    level.send({forward_command(1, 100'000, 0)});
    EXPECT_EQ(nan_yaw.spectator().camera.origin, level.spectator().camera.origin);
}

// Messages may repeat commands already sent, so a number not above last_command is skipped. The
// second message holds only 4 and 5 and moves nothing; in the third only 6 is new.
TEST(SpectatorCamera, ResentCommandDoesNotMoveTwice) {
    CameraRun run;
    run.send({forward_command(5, 100'000)});
    const Vec3 after_first = run.spectator().camera.origin;
    run.send({forward_command(4, 100'000), forward_command(5, 100'000)});
    EXPECT_EQ(run.spectator().camera.origin, after_first);
    run.send({forward_command(5, 100'000), forward_command(6, 100'000)});
    EXPECT_NE(run.spectator().camera.origin, after_first);
    EXPECT_EQ(run.spectator().last_command, 6u);
}

TEST(SpectatorCamera, CommandTimeIsBoundedByTheGameClockLikeAPlayers) {
    CameraRun flood;
    GameState& game = flood.setup.server.game;
    flood.spectator().since = game.clock;  // the camera starts now, the clock stands still
    std::uint32_t number = 0;
    for (int message = 0; message < 50; ++message) {
        std::vector<NumberedCmd> commands;
        for (int i = 0; i < 16; ++i) commands.push_back(forward_command(++number, 200'000));
        flood.send(commands);
    }
    // Dropped commands still advance last_command, so they cannot be used later by sending them
    // again.
    EXPECT_EQ(flood.spectator().last_command, number);
    // The first command fits the 250 ms allowance; every later one would
    // take it past and is dropped whole, as a player's is.
    EXPECT_EQ(flood.spectator().command_time_us, 200'000u);
    CameraRun allowed;
    allowed.spectator().since = allowed.setup.server.game.clock;
    allowed.send({forward_command(1, 200'000)});
    EXPECT_EQ(flood.spectator().camera.origin, allowed.spectator().camera.origin);

    // As the game runs, the camera may cover that time too.
    const Vec3 held = flood.spectator().camera.origin;
    game.clock = game_time_after(game.clock, std::chrono::milliseconds(100));
    // The clock has moved 100 ms, raising the limit from 250 to 350 ms. With 200 ms used, these
    // commands bring the total to 300 and then 304 ms, so both fit. Elements of a braced list are
    // evaluated left to right, which keeps the two increments of number in order.
    flood.send({forward_command(++number, 100'000), forward_command(++number, 4'000)});
    EXPECT_EQ(flood.spectator().command_time_us, 304'000u);
    EXPECT_NE(flood.spectator().camera.origin, held);
}

TEST(SpectatorCamera, AClockThatWentBackStartsTheCountAgain) {
    CameraRun run;
    // The start lies 60 s ahead of the clock, as it would after the clock was set back. The
    // handler must move the start to the present and drop the old count of about 123 s, which
    // would otherwise leave no room for the new command.
    run.spectator().since = game_time_after(run.setup.server.game.clock, std::chrono::seconds(60));
    run.spectator().command_time_us = 123'456'789;
    run.send({forward_command(1, 100'000)});
    EXPECT_EQ(run.spectator().since, run.setup.server.game.clock);
    EXPECT_EQ(run.spectator().command_time_us, 100'000u);
}

// Three players, each near the speaker unless moved; voice reaches them as
// relayed datagrams on their real connections.
struct VoiceRoom {
    ConnectedHost setup{3};
    VoiceRoom() {
        for (std::size_t slot = 0; slot < 3; ++slot) {
            setup.put_player(slot).move.origin = Vec3{0, 0, 0};
            setup.server.host.clients[slot].name = "p" + std::to_string(slot);
        }
    }
    // Client 0 is the speaker in all the tests. The time given is the one the voice budget is
    // charged at, so calls with the same time get no refill in between.
    void speak(std::size_t bytes, Instant at) {
        std::vector<std::uint8_t> payload(bytes, 0x5a);
        handle_client_voice(setup.server.host, setup.server.game, setup.server.console, 0, payload, at);
    }
    // The voice payloads each client received.
    std::vector<std::vector<std::vector<std::uint8_t>>> heard() {
        // The condition is never true, so this runs to its limit of 30. That gives relayed packets
        // time to arrive and lets the tests see that others did not come.
        setup.server.run_until([] { return false; }, 30);
        std::vector<std::vector<std::vector<std::uint8_t>>> result(3);
        for (std::size_t i = 0; i < 3; ++i) {
            for (const NetEvent& event : setup.server.client_events[i]) {
                if (const auto* voice = std::get_if<NetEvent::Voice>(&event.value)) result[i].push_back(voice->data);
            }
        }
        return result;
    }
};

TEST(VoiceRelay, OthersInRangeHearTheSpeakerNumberAndPayload) {
    VoiceRoom room;
    // At 769 units this player is just out of the default voice range, while player 1 stands where
    // the speaker does.
    room.setup.server.game.players[2]->move.origin = Vec3{769, 0, 0};
    room.speak(5, room.setup.server.now);
    auto heard = room.heard();
    EXPECT_TRUE(heard[0].empty());
    ASSERT_EQ(heard[1].size(), 1u);
    // The relay puts the speaker's client number, here 0, in front of the five payload bytes.
    EXPECT_EQ(heard[1][0], (std::vector<std::uint8_t>{0, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a}));
    EXPECT_TRUE(heard[2].empty());
}

// Payloads of 2 and 403 bytes are dropped and one of 402 passes. It arrives as 403 bytes because
// of the speaker number in front.
TEST(VoiceRelay, PayloadSizesOutsideTheBoundsAreDropped) {
    VoiceRoom room;
    room.speak(2, room.setup.server.now);
    room.speak(403, room.setup.server.now);
    room.speak(402, room.setup.server.now);
    auto heard = room.heard();
    ASSERT_EQ(heard[1].size(), 1u);
    EXPECT_EQ(heard[1][0].size(), 403u);
}

TEST(VoiceRelay, SpectatorIsNeverRelayed) {
    VoiceRoom room;
    // The player is removed first so that the client is purely a spectator. Player 1 is still in
    // place and would hear a player speaking.
    room.setup.server.game.players[0].reset();
    room.setup.put_spectator(0);
    room.speak(5, room.setup.server.now);
    EXPECT_TRUE(room.heard()[1].empty());
}

// A negative range acts as zero: a listener at distance 0 still hears the speaker, one half a unit
// away does not.
TEST(VoiceRelay, NegativeRangeReachesOnlyTheSamePosition) {
    VoiceRoom room;
    set_cvar(room.setup.server.console, room.setup.server.host.cvars.voice_range, "-5");
    room.setup.server.game.players[2]->move.origin = Vec3{0.5f, 0, 0};
    room.speak(5, room.setup.server.now);
    auto heard = room.heard();
    EXPECT_EQ(heard[1].size(), 1u);
    EXPECT_TRUE(heard[2].empty());
}

TEST(VoiceRelay, VoiceOffRelaysNothing) {
    VoiceRoom room;
    set_cvar(room.setup.server.console, room.setup.server.host.cvars.voice, "0");
    room.speak(5, room.setup.server.now);
    EXPECT_TRUE(room.heard()[1].empty());
}

// A full budget holds ten tokens and gains one every 20 ms. The last call at the same instant
// fails because the single refilled token has just been spent.
TEST(VoiceBudgetTest, TenAtOnceThenOneMoreAfterTwentyMilliseconds) {
    VoiceBudget budget;
    const Instant start = Instant{} + std::chrono::seconds(50);
    budget.updated = start;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(take_token(budget, start)) << i;
    EXPECT_FALSE(take_token(budget, start));
    EXPECT_TRUE(take_token(budget, start + std::chrono::milliseconds(20)));
    EXPECT_FALSE(take_token(budget, start + std::chrono::milliseconds(20)));
}

// The time given is 10 s before the last update. Counting that gap as time passed would lift the
// half token above one and let the call through.
TEST(VoiceBudgetTest, EarlierTimeRefillsNothing) {
    VoiceBudget budget{.tokens = 0.5f, .updated = Instant{} + std::chrono::seconds(50)};
    EXPECT_FALSE(take_token(budget, Instant{} + std::chrono::seconds(40)));
}

TEST(VoiceRelay, EleventhPacketAtOnceIsDropped) {
    VoiceRoom room;
    // Setting the update time to now and speaking eleven times at that instant rules out a refill,
    // so exactly the ten starting tokens are spent.
    room.setup.server.host.clients[0].voice = VoiceBudget{.updated = room.setup.server.now};
    for (int i = 0; i < 11; ++i) room.speak(5, room.setup.server.now);
    EXPECT_EQ(room.heard()[1].size(), 10u);
}

}  // namespace
}  // namespace varlo::test
