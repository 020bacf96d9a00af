// The frame's input command and its routes on a harness client: the
// command's fields and duration, the rate and antilag rules, the server
// route against a real server end on loopback (what each input message
// carries, when one leaves), the local game, the free camera, a demo's
// recorded command, spawn events and the master volume.

#include "varlo/online/input_commands.hpp"

#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "net/net_server.hpp"
#include "server/sim/spawns.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/server_messages.hpp"
#include "varlo/online/snapshot_intake.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;

// Each frame's held keys, view and weapon become one UserCmd, which input_command_step() sends
// down a route chosen by the client's state. A connected server gets numbered commands in
// rate-limited messages, and without one the command moves the local player or the free camera; a
// demo works the other way, writing its recorded command into the live input. The first tests
// check the helper rules with plain numbers. ServerRoute then reads messages back from a real
// server end, and OtherRoutes covers the routes that send nothing.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The found cvar is dereferenced unchecked, so the name must be one the client has registered.
void set(ClientApp& app, std::string_view name, std::string_view value) {
    set_cvar(app.console, *find_cvar(app.console, name), value);
}

TEST(FrameCommand, HeldActionsViewAndWeapon) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    app->view_yaw = 12.5f;
    app->view_pitch = -30;
    app->weapon_choice = weapon_knife;
    // Forward and back are held together and cancel to 0, while right has no opposite and gives
    // the full 127.
    app->held = {.forward = true, .back = true, .moveright = true, .moveup = true, .attack2 = true};
    // A wheel notch has no held key, so it reaches the command as jump_press.
    app->wheel_jump = true;
    UserCmd command = frame_command(*app, 7000);
    EXPECT_EQ(command, (UserCmd{.duration_us = 7000,
                                .yaw = 12.5f,
                                .pitch = -30,
                                .forward = 0,
                                .side = 127,
                                .jump = true,
                                .crouch = false,
                                .jump_press = true,
                                .attack = false,
                                .attack2 = true,
                                .weapon = weapon_knife}));
    // Back and left give the negative ends of the same scale, -127 each.
    app->held = {.back = true, .moveleft = true, .movedown = true, .attack = true};
    command = frame_command(*app, 0);
    EXPECT_EQ(command.forward, -127);
    EXPECT_EQ(command.side, -127);
    EXPECT_TRUE(command.crouch);
    EXPECT_TRUE(command.attack);
    EXPECT_FALSE(command.jump);
}

TEST(CommandDuration, WholeMicrosecondsUpTo200Ms) {
    // The part below a microsecond is dropped: 16'666'999 ns gives 16'666.
    EXPECT_EQ(command_duration_us(16'666'999ns), 16'666u);
    EXPECT_EQ(command_duration_us(500ms), 200'000u);
    EXPECT_EQ(command_duration_us(0ns), 0u);
    // A negative step must become 0; converted straight to an unsigned number it would be huge.
    EXPECT_EQ(command_duration_us(-5ms), 0u);
}

TEST(CommandRate, LimitedTo10Through1000AndNotANumberIs250) {
    EXPECT_EQ(command_rate(5), 10);
    EXPECT_EQ(command_rate(5000), 1000);
    // NaN compares false with both limits, so clamping cannot catch it and it needs a value of its
    // own. Infinity does compare, and ends at 1000.
    EXPECT_EQ(command_rate(nan), 250);
    EXPECT_EQ(command_rate(std::numeric_limits<float>::infinity()), 1000);
    EXPECT_EQ(command_rate(125), 125);
}

TEST(AntilagTime, FollowsTheNetmodeAndClAntilag) {
    // The view is created at origin and asked 2 s later, so the server time is 2 s plus
    // clock_offset throughout this test.
    const Instant origin = Instant{} + 50s;
    ServerView view = new_server_view(testing::playback_named("clock"), origin);
    const Instant now = origin + 2s;
    EXPECT_EQ(antilag_time_us(view, now, 30, 0), 0u) << "the clock is not set";
    view.netmode = NetMode::source;
    EXPECT_EQ(antilag_time_us(view, now, 30, 0), 0u);

    view.clock_offset = 8.0;
    view.clock_offset_set = true;  // the server time now is 10 s
    view.netmode = NetMode::q3;
    struct Case {
        float cl_antilag;
        std::uint64_t expected;
    };
    // The drawn world is 30 ms behind. A setting of 0 means the current time, 10'000'000; 20 goes
    // back 20 ms; 50 is limited to the 30 ms really drawn; a negative value or NaN uses the full
    // 30 ms.
    for (const Case& c : {Case{0, 10'000'000}, Case{-1, 9'970'000}, Case{nan, 9'970'000}, Case{20, 9'980'000},
                          Case{50, 9'970'000}}) {
        EXPECT_EQ(antilag_time_us(view, now, 30, c.cl_antilag), c.expected) << c.cl_antilag;
    }
    view.netmode = NetMode::source;
    EXPECT_EQ(antilag_time_us(view, now, 30, 0), 9'970'000u) << "source always rewinds to what is drawn";
    // 2 s - 1.99 s leaves 10 ms, and taking off 30 ms would go below zero, which the unsigned
    // result cannot hold.
    view.clock_offset = -1.99;  // 10 ms of server time
    EXPECT_EQ(antilag_time_us(view, now, 30, 0), 0u) << "never before the start";
}

// The player's connection to a real server end on loopback, and the input
// step run frame by frame at instants the test chooses.
class ServerRoute : public ::testing::Test {
protected:
    void SetUp() override {
        // The socket is bound before the server is made, so its port is known for both the server
        // and the client's address and no fixed number is needed.
        UdpSocket socket = test::bound_loopback_socket();
        const uint16_t port = socket.local_address()->port;
        server.emplace(create_net_server(std::move(socket), 4, std::string(version_tag), port).value());
        app = harness.started();
        ASSERT_NE(app, nullptr);
        NetClient client = NetClient::open("127.0.0.1:" + std::to_string(port), "me", version_tag, generate_keypair(),
                                           std::nullopt)
                               .value();
        // Connecting takes messages both ways, so each round polls both ends and then sleeps a
        // little for loopback to deliver. The test's instant stands still meanwhile, and 2000
        // rounds bound the wait.
        for (int round = 0; round < 2000 && !client.is_connected(); ++round) {
            (void)client.poll(now);
            (void)poll_server_socket(*server, now);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(client.is_connected());
        // The connected client moves into the view only now, so the tests begin with the
        // connection up and the view's times starting at the current instant.
        app->server_view = new_server_view(std::move(client), now);
    }

    // One frame's input step `length` after the previous frame, with the
    // frame step `step` (the length unless told); true when a message left.
    bool frame(std::chrono::nanoseconds length, std::optional<std::chrono::nanoseconds> step = std::nullopt) {
        // The elapsed time and the step are separate: the first decides whether a message is due,
        // the second how much movement time the command gains.
        now += length;
        app->frame_start = now;
        app->frame_step = step.value_or(length);
        // The step returns nothing about sending, so a changed command counter is the sign that a
        // message left.
        const std::uint32_t counter = app->server_view.command_counter;
        input_command_step(*app);
        if (app->server_view.command_counter == counter) return false;
        ++sent;
        return true;
    }

    // The input messages the server end got, once all those sent are there.
    std::vector<InputMessage> received() {
        // Datagrams arrive a little after they were sent, so polling goes on until the count
        // matches what frame() noted, or the rounds run out and the check below fails.
        for (int round = 0; round < 2000 && arrived.size() < sent; ++round) {
            for (const ServerEvent& event : poll_server_socket(*server, now)) {
                if (const auto* data = std::get_if<ServerEvent::Unreliable>(&event.value)) {
                    std::optional<InputMessage> message = read_input_message(data->data);
                    EXPECT_TRUE(message.has_value());
                    if (message) arrived.push_back(std::move(*message));
                }
            }
            if (arrived.size() < sent) std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(arrived.size(), sent);
        // The list is kept between calls and returned whole, so a second call also gives the
        // earlier messages.
        return arrived;
    }

    // Far from the clock's zero and moved only by frame(), so send times do not depend on how fast
    // the test runs.
    Instant now = Instant{} + 1000s;
    std::optional<NetServer> server;
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    std::size_t sent = 0;
    std::vector<InputMessage> arrived;
};

TEST_F(ServerRoute, TheFirstMessagesCarryOneTwoThenThreeCommandsFromNumberOne) {
    // At 4 ms a frame each one completes the sending period, so every frame gives a message.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(frame(4ms));
    const std::vector<InputMessage> messages = received();
    ASSERT_EQ(messages.size(), 4u);
    const auto numbers = [](const InputMessage& message) {
        std::vector<std::uint32_t> out;
        for (const NumberedCmd& command : message.commands) out.push_back(command.number);
        return out;
    };
    EXPECT_EQ(numbers(messages[0]), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(numbers(messages[1]), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(numbers(messages[2]), (std::vector<std::uint32_t>{1, 2, 3}));
    // A message repeats up to two earlier commands before its newest, so a lost datagram does not
    // lose its command. From the fourth on the oldest drops out: 2, 3, 4.
    EXPECT_EQ(numbers(messages[3]), (std::vector<std::uint32_t>{2, 3, 4}));
    EXPECT_EQ(messages[0].commands[0].cmd.duration_us, 4000u);
    EXPECT_FALSE(messages[0].ack.has_value()) << "no snapshot yet";
    EXPECT_EQ(messages[0].antilag_time, 0u) << "the clock is not set";
    EXPECT_EQ(app->server_view.prediction.ring.size(), 4u) << "each one predicted";
}

TEST_F(ServerRoute, At1000FramesASecondEveryFourthFrameSends) {
    std::vector<int> sending;
    // The sending period is 4 ms, so three frames of 1 ms only collect time and the fourth sends.
    for (int i = 1; i <= 16; ++i) {
        if (frame(1ms)) sending.push_back(i);
    }
    EXPECT_EQ(sending, (std::vector<int>{4, 8, 12, 16}));
    const std::vector<InputMessage> messages = received();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().commands.back().cmd.duration_us, 4000u) << "four frames in one command";
}

TEST_F(ServerRoute, TheRateIsClampedAndANotANumberKeepsSending) {
    struct Case {
        const char* cl_cmdrate;
        std::chrono::nanoseconds period;
    };
    // The periods follow from the limited rates: 5 becomes 10 a second, or 100 ms; 5000 becomes
    // 1000, or 1 ms; NaN becomes 250, or 4 ms.
    for (const Case& c : {Case{"5", 100ms}, Case{"5000", 1ms}, Case{"nan", 4ms}}) {
        set(*app, "cl_cmdrate", c.cl_cmdrate);
        // A whole second is longer than any of these periods, so this frame sends and the next
        // period is measured from a known point.
        ASSERT_TRUE(frame(1s)) << c.cl_cmdrate;
        // One microsecond short of the period must not send; the next frame adds exactly that
        // microsecond.
        EXPECT_FALSE(frame(c.period - 1us)) << c.cl_cmdrate;
        EXPECT_TRUE(frame(1us)) << c.cl_cmdrate;
    }
}

TEST_F(ServerRoute, UnsentTimeAddsUpToAtMost200Ms) {
    ASSERT_TRUE(frame(4ms));
    // Only 1 ms has passed, so nothing is due, but the 500 ms step is added to the pending time
    // and cut to 200 ms.
    EXPECT_FALSE(frame(1ms, 500ms));
    EXPECT_EQ(app->server_view.pending_duration_us, 200'000u);
    // Another 500 ms on top still gives 200 ms, so the limit holds for the sum and not just for
    // each step.
    ASSERT_TRUE(frame(3ms, 500ms));
    EXPECT_EQ(received().back().commands.back().cmd.duration_us, 200'000u);
    EXPECT_EQ(app->server_view.pending_duration_us, 0u);
    // The period is over, but a command without duration would move nobody, so no message leaves.
    EXPECT_FALSE(frame(4ms, 0ms)) << "nothing to send";
}

TEST_F(ServerRoute, AWheelJumpWaitsForTheNextSentCommand) {
    ASSERT_TRUE(frame(4ms));
    app->wheel_jump = true;
    EXPECT_FALSE(frame(1ms));
    // The flag is cleared only when a command carries it. Dropping it on a frame that sends
    // nothing would lose the jump, as most frames send nothing at high frame rates.
    EXPECT_TRUE(app->wheel_jump);
    ASSERT_TRUE(frame(3ms));
    EXPECT_FALSE(app->wheel_jump);
    ASSERT_TRUE(frame(4ms));
    const std::vector<InputMessage> messages = received();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages[1].commands.back().cmd.jump_press);
    // Once used, the press must not appear again in the next command.
    EXPECT_FALSE(messages[2].commands.back().cmd.jump_press);
}

TEST_F(ServerRoute, ASpectatorNeverAttacksAndAFollowerDoesNotMove) {
    app->held = {.forward = true, .moveleft = true, .moveup = true, .movedown = true, .attack = true, .attack2 = true};
    take_server_text(*app, "spectator 1");
    // Set again after the server's text, so the keys are surely down when the frame runs, whatever
    // the text did to them.
    app->held = {.forward = true, .moveleft = true, .moveup = true, .movedown = true, .attack = true, .attack2 = true};
    ASSERT_TRUE(frame(4ms));
    take_server_text(*app, "follow 2");
    ASSERT_TRUE(frame(4ms));
    const std::vector<InputMessage> messages = received();
    ASSERT_EQ(messages.size(), 2u);
    const UserCmd& spectating = messages[0].commands.back().cmd;
    EXPECT_FALSE(spectating.attack);
    EXPECT_FALSE(spectating.attack2);
    // A free spectator still steers his flight, so movement and jump pass through and only the
    // attacks are removed.
    EXPECT_EQ(spectating.forward, 127);
    EXPECT_EQ(spectating.side, -127);
    EXPECT_TRUE(spectating.jump);
    // A follower's position comes from the player he watches, so movement, jump and crouch are
    // emptied as well.
    const UserCmd& following = messages[1].commands.back().cmd;
    EXPECT_EQ(following.forward, 0);
    EXPECT_EQ(following.side, 0);
    EXPECT_FALSE(following.jump);
    EXPECT_FALSE(following.crouch);
    EXPECT_FALSE(following.attack);
}

TEST_F(ServerRoute, TheNewestStoredSnapshotIsAcknowledgedWithTheAntilagTime) {
    Snapshot snapshot;
    snapshot.seq = 41;
    snapshot.time_us = 20'000'000;
    app->frame_start = now;
    // Written without a base snapshot, so it can be read on its own. Taking it also sets the
    // server clock: 20 s at the current instant.
    take_snapshot(*app, write_snapshot(snapshot, nullptr));
    snapshot.seq = 40;  // older: not stored as the newest
    take_snapshot(*app, write_snapshot(snapshot, nullptr));
    set(*app, "cl_antilag", "0");
    ASSERT_TRUE(frame(4ms));
    const std::vector<InputMessage> messages = received();
    ASSERT_EQ(messages.size(), 1u);
    // The late number 40 must not replace 41, or the acknowledgement would go backwards.
    EXPECT_EQ(messages[0].ack, 41u);
    // The snapshot's 20'000'000 plus the 4 ms frame since; cl_antilag 0 takes nothing off.
    EXPECT_EQ(messages[0].antilag_time, 20'004'000u) << "the current server time";
}

TEST_F(ServerRoute, ASpawnOnlineLeavesTheView) {
    app->view_yaw = 33;
    app->view_pitch = 12;
    // Puts a spawn event into the local game, which still exists while the client is online.
    respawn_player(*app->game, 0, app->console);
    ASSERT_TRUE(frame(4ms));
    EXPECT_EQ(app->view_yaw, 33);
    EXPECT_EQ(app->view_pitch, 12);
    // The events are emptied even though they are not applied; left in place, they would pile up
    // or turn the view later.
    EXPECT_TRUE(app->game->events.empty()) << "taken all the same";
}

// Covers commands that never reach a server: local play, a connection not yet up, the free camera
// and demos. frame() moves frame_start and frame_step by the same amount, so there is no separate
// pacing as in ServerRoute, and each test picks its route by replacing app->server_view or leaving
// it alone.
class OtherRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started();
        ASSERT_NE(app, nullptr);
        app->frame_start = harness.clock.now();
    }

    void frame(std::chrono::nanoseconds step) {
        app->frame_start += step;
        app->frame_step = step;
        input_command_step(*app);
    }

    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
};

TEST_F(OtherRoutes, WithoutAServerTheCommandDrivesTheLocalPlayer) {
    (void)take_events(*app->game);  // the start-up's spawn
    const Vec3 start = player(*app->game, 0)->move.origin;
    app->held.forward = true;
    app->view_yaw = 0;
    app->wheel_jump = true;
    // 50 frames of 10 ms are half a second of play.
    for (int i = 0; i < 50; ++i) frame(10ms);
    const Player& local = *player(*app->game, 0);
    EXPECT_GT(local.move.origin.x - start.x, 30) << "half a second forward along +x";
    // A yaw of 0 looks along +x, so sideways nothing may change at all.
    EXPECT_EQ(local.move.origin.y, start.y);
    EXPECT_GT(local.move.origin.z, start.z) << "the wheel's jump press jumped";
    // Each frame's command is applied by itself with its own 10 ms; the sending rate plays no part
    // here.
    EXPECT_EQ(local.last_cmd.duration_us, 10'000u);
    EXPECT_FALSE(app->wheel_jump) << "used by the first command";
}

TEST_F(OtherRoutes, BeforeTheConnectionIsUpTheLocalPlayerMovesAndNothingIsPending) {
    // This socket is bound but nothing ever answers from it, so the client stays unconnected for
    // the whole test.
    UdpSocket quiet = test::bound_loopback_socket();
    app->server_view = new_server_view(
        NetClient::open("127.0.0.1:" + std::to_string(quiet.local_address()->port), "me", version_tag,
                        generate_keypair(), std::nullopt)
            .value(),
        app->frame_start);
    const Vec3 start = player(*app->game, 0)->move.origin;
    app->held.forward = true;
    for (int i = 0; i < 20; ++i) frame(10ms);
    EXPECT_NE(player(*app->game, 0)->move.origin, start);
    // Time collected before the connection would otherwise leave as one long first command.
    EXPECT_EQ(app->server_view.pending_duration_us, 0u);
    // The counter has not moved, so the first command sent later is still number 1.
    EXPECT_EQ(app->server_view.command_counter, 1u);
}

TEST_F(OtherRoutes, TheFreeCameraFliesUnlessItFollowsAPlayer) {
    app->server_view = new_server_view(testing::playback_named("watch"), app->frame_start);
    SpectatorCamera& camera = app->server_view.camera;
    camera.active = true;
    MoveState flying;
    flying.origin = {0, 0, 200};
    flying.noclip = true;
    // The camera has a movement state of its own, which the command moves in place of the
    // player's.
    camera.free_fly = flying;
    app->held.forward = true;
    app->view_yaw = 0;
    app->wheel_jump = true;
    const Vec3 local_start = player(*app->game, 0)->move.origin;
    for (int i = 0; i < 25; ++i) frame(10ms);
    EXPECT_GT(camera.free_fly->origin.x, 20);
    // The command goes to one route only; moving the local player as well would displace him
    // unseen.
    EXPECT_EQ(player(*app->game, 0)->move.origin, local_start) << "the local player stays";
    // The camera's route uses up the wheel jump too, so it cannot fire later in another route.
    EXPECT_FALSE(app->wheel_jump);

    camera.follows_player = true;
    const Vec3 held = camera.free_fly->origin;
    frame(100ms);
    // While a player is followed the free position stays put, even over a 100 ms step with forward
    // held.
    EXPECT_EQ(camera.free_fly->origin, held);
}

TEST_F(OtherRoutes, ADemosRecordedCommandBecomesTheLiveInput) {
    app->server_view = new_server_view(testing::playback_named("watch"), app->frame_start);
    app->held = {.forward = true, .attack = true};
    // The demo has given no command yet, so the player's own keys stay as they are.
    frame(10ms);
    EXPECT_TRUE(app->held.forward) << "nothing recorded: nothing changes";
    app->server_view.demo_command = UserCmd{.yaw = 80,
                                            .pitch = 5,
                                            .forward = -127,
                                            .side = 127,
                                            .jump = true,
                                            .crouch = true,
                                            .jump_press = true,
                                            .attack = false,
                                            .attack2 = true,
                                            .weapon = weapon_knife};
    frame(10ms);
    // The recorded numbers turn back into keys: forward -127 is back, side 127 is moveright, jump
    // is moveup and crouch is movedown. The record replaces the live keys and does not add to
    // them, so the forward and attack held before are released.
    EXPECT_EQ(app->held, (HeldActions{.forward = false,
                                      .back = true,
                                      .moveleft = false,
                                      .moveright = true,
                                      .moveup = true,
                                      .movedown = true,
                                      .attack = false,
                                      .attack2 = true}));
    EXPECT_EQ(app->view_yaw, 80);
    EXPECT_EQ(app->view_pitch, 5);
    EXPECT_EQ(app->weapon_choice, weapon_knife);
    // jump_press returns as the wheel jump flag, the one it is made from on the way out.
    EXPECT_TRUE(app->wheel_jump);
}

TEST_F(OtherRoutes, ASpawnTurnsTheViewOfflineButNotInADemo) {
    app->view_pitch = 20;
    respawn_player(*app->game, 0, app->console);
    // The spawn point is read from the event before the frame runs, because the frame takes the
    // events away.
    const Respawn spawned = std::get<Respawn>(app->game->events.back());
    frame(10ms);
    EXPECT_EQ(app->view_yaw, spawned.spawn.yaw);
    // The yaw comes from the spawn point and the pitch is levelled, so the 20 set above must be
    // gone.
    EXPECT_EQ(app->view_pitch, 0);

    app->server_view = new_server_view(testing::playback_named("watch"), app->frame_start);
    // Set away from the spawn's yaw and level pitch, so that a turn by the next spawn would show.
    app->view_yaw = spawned.spawn.yaw + 10;
    app->view_pitch = 20;
    respawn_player(*app->game, 0, app->console);
    frame(10ms);
    // In a demo the view belongs to the recording, so a spawn in the local game leaves it alone.
    EXPECT_EQ(app->view_pitch, 20);
}

TEST_F(OtherRoutes, TheMasterVolumeFollowsSVolume) {
    ASSERT_TRUE(app->audio_output.has_value());
    // 0.3 passes through, while 7 and -1 are limited to 1 and 0.
    for (const auto& [text, volume] : {std::pair{"0.3", 0.3f}, std::pair{"7", 1.0f}, std::pair{"-1", 0.0f}}) {
        set(*app, "s_volume", text);
        frame(10ms);
        // The mixer's state is read under its lock. The guard ends with each pass, so the lock is
        // free again before the next frame sets the volume.
        std::lock_guard lock(app->mixer->lock());
        EXPECT_FLOAT_EQ(app->mixer->locked().master_volume, volume) << text;
    }
}

}  // namespace
}  // namespace varlo
