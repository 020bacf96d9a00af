// The spectator and demo camera commands on a whole client: online, the
// requests a real server on loopback receives; in a demo, the local
// spectator camera over the frame's other players.

#include "varlo/commands/camera_commands.hpp"

#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/net_server.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/connection_commands.hpp"
#include "varlo/online/server_messages.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;
using Lines = std::vector<std::string>;

// Sets just the slot and the name, which is what finding a player by name needs.
ScoreRow row(std::uint8_t slot, std::string name) {
    ScoreRow r;
    r.slot = slot;
    r.name = std::move(name);
    return r;
}

TEST(DemoFollowTarget, NextAndPrevWrapAndNamesComeFromTheScores) {
    // Slot 20 is in the scores but not among the players 12, 3 and 7 used below, so finding it
    // shows that names are looked up in the scores alone.
    const std::vector<ScoreRow> rows = {row(7, "Alice"), row(20, "bob")};
    struct Case {
        std::optional<std::uint8_t> followed;
        Lines args;
        std::optional<std::uint8_t> target;
    };
    // Stepping goes through the sorted slots 3, 7, 12 and wraps at both ends. A followed slot that
    // is gone, such as 5, steps to the next higher one, 7. With nobody followed, next starts at
    // the lowest slot and prev at the highest. Names match whatever their case, and an unknown
    // name gives no target.
    const Case cases[] = {{7, {}, 12},
                          {12, {"next"}, 3},
                          {3, {"prev"}, 12},
                          {12, {"prev"}, 7},
                          {5, {}, 7},
                          {std::nullopt, {}, 3},
                          {std::nullopt, {"prev"}, 12},
                          {3, {"ALICE"}, 7},
                          {3, {"Bob"}, 20},
                          {3, {"carol"}, std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(demo_follow_target({12, 3, 7}, c.followed, c.args, rows), c.target)
            << (c.args.empty() ? "" : c.args.front());
    }
    // With no players there is nothing to step to, yet the name on the next line still finds its
    // slot through the scores.
    EXPECT_EQ(demo_follow_target({}, 7, {}, rows), std::nullopt);
    EXPECT_EQ(demo_follow_target({}, 7, Lines{"alice"}, rows), std::optional<std::uint8_t>(7));
}

// Calls command handlers directly on a started client, without running frames, so the state a
// frame would prepare is set by the tests themselves.
class CameraCommands : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started();
        ASSERT_NE(app, nullptr);
        // No frame sets this here, so it is taken from the harness clock before a command uses it.
        app->frame_start = harness.clock.now();
        add_camera_commands(handlers);
        add_connection_commands(handlers);
    }

    // Returns just the lines this command added, by counting the console's lines beforehand; that
    // holds as long as lines are appended and none removed. A name without a handler makes `at`
    // throw.
    Lines run(const std::string& name, std::vector<std::string> args = {}) {
        const std::size_t before = console_lines(*app).size();
        handlers.at(name)(*app, GameCommand{name, std::move(args)});
        const Lines lines = console_lines(*app);
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // Starts a new demo view, which also resets the camera, and lists the players in the order
    // given. Tests pass them unsorted to show that following doesn't rely on that order.
    void watch_demo(std::vector<std::uint8_t> players) {
        app->server_view = new_server_view(testing::playback_named("duel"), app->frame_start);
        app->viewed_players.other_players.clear();
        for (std::uint8_t slot : players) {
            EntityState record;
            record.slot = slot;
            app->viewed_players.other_players.push_back(record);
        }
    }

    SpectatorCamera& camera() { return app->server_view.camera; }

    // Declared before app, so it is destroyed after the client it started.
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    GameCommandHandlers handlers;
};

TEST_F(CameraCommands, OffAServerEachCommandSaysWhatIsMissing) {
    EXPECT_EQ(run("spectate"), Lines{"join a server first"});
    EXPECT_EQ(run("join"), Lines{"join a server first"});
    EXPECT_EQ(run("freefly"), Lines{"join a server first"});
    // Following and changing the view need spectating, so these two name that step even when there
    // is no server either.
    EXPECT_EQ(run("follow", {"alice"}), Lines{"spectate first (spectate)"});
    EXPECT_EQ(run("specview"), Lines{"spectate first (spectate)"});
    EXPECT_EQ(run("demoview", {"first"}), Lines{"demoview works while watching a demo"});
}

TEST_F(CameraCommands, InADemoFollowGoesRoundTheSortedPlayers) {
    watch_demo({12, 3, 7});
    // Nobody is followed yet, so this takes the lowest slot, 3. The calls after it step to 7 and
    // 12 and wrap back to 3, and prev wraps the other way to 12.
    run("follow");
    EXPECT_TRUE(camera().active);
    EXPECT_TRUE(camera().follows_player);
    EXPECT_EQ(camera().followed, 3);
    run("follow");
    EXPECT_EQ(camera().followed, 7);
    run("follow");
    EXPECT_EQ(camera().followed, 12);
    run("follow");
    EXPECT_EQ(camera().followed, 3);
    run("follow", {"prev"});
    EXPECT_EQ(camera().followed, 12);
    // The records keep their order.
    EXPECT_EQ(app->viewed_players.other_players.front().slot, 12);
}

TEST_F(CameraCommands, InADemoWithNobodyThereIsNoOneToFollow) {
    watch_demo({});
    EXPECT_EQ(run("follow"), Lines{"no one to follow"});
    EXPECT_FALSE(camera().active);
    // Unlike follow, this prints nothing when there is no one to view, and it leaves the camera
    // off as well.
    EXPECT_EQ(run("specview"), Lines{});
    EXPECT_FALSE(camera().active);
}

TEST_F(CameraCommands, FreeflyPlacesTheCameraAtTheEyeOnceAndThenKeepsIt) {
    watch_demo({3});
    // The expected camera height follows from this: 300 plus the crouched eye height of 12, less
    // 26, is 286.
    app->local_view.origin = {100, 200, 300};
    app->local_view.crouched = true;
    // A key held when the camera takes over must be released, or it would go on acting in the new
    // view.
    app->held.forward = true;
    EXPECT_EQ(run("freefly"), Lines{});
    ASSERT_TRUE(camera().free_fly.has_value());
    EXPECT_TRUE(camera().active);
    EXPECT_FALSE(camera().follows_player);
    EXPECT_EQ(app->held, HeldActions{});
    // The crouched eye is 12 above the origin; the free body stands 26 below it.
    EXPECT_EQ(camera().free_fly->origin, (Vec3{100, 200, 286}));
    EXPECT_TRUE(camera().free_fly->noclip);
    // The times since a jump, a step and a jump press start at a full minute, so the new body
    // doesn't count as having just done any of them.
    EXPECT_EQ(camera().free_fly->ms_since_jump, 60000.0f);
    EXPECT_EQ(camera().free_fly->slide_left_ms, 0.0f);
    EXPECT_EQ(camera().free_fly->ms_since_step, 60000.0f);
    EXPECT_EQ(camera().free_fly->ms_since_jump_press, 60000.0f);
    // The player's crouch affects the starting height but isn't carried over to the free body.
    EXPECT_FALSE(camera().free_fly->crouched);

    camera().free_fly->origin = {5, 5, 5};  // where it flew to
    run("freefly");
    EXPECT_EQ(camera().free_fly->origin, (Vec3{5, 5, 5}));

    // Following someone gives up the place flown to, so the next freefly starts at the eye again.
    run("follow");
    run("freefly");
    EXPECT_EQ(camera().free_fly->origin, (Vec3{100, 200, 286}));
}

TEST_F(CameraCommands, SpecviewInADemoGoesFirstThirdFree) {
    watch_demo({3, 7});
    run("follow", {"next"});
    EXPECT_FALSE(app->third_person);
    // Two steps from first person: third person on the same player, then the free camera, which
    // also turns third person off.
    run("specview");
    EXPECT_TRUE(app->third_person);
    EXPECT_EQ(camera().followed, 3);
    EXPECT_TRUE(camera().follows_player);
    run("specview");
    EXPECT_FALSE(app->third_person);
    EXPECT_FALSE(camera().follows_player);
    EXPECT_TRUE(camera().free_fly.has_value());
}

TEST_F(CameraCommands, DemoviewModes) {
    watch_demo({12, 3});
    // Set beforehand to show that leaving the recorded view clears both the held keys and the
    // pending wheel jump.
    app->held.attack = true;
    app->held.moveup = true;
    app->wheel_jump = true;
    EXPECT_EQ(run("demoview"), Lines{"usage: demoview <recorded | first | third | free>"});
    EXPECT_EQ(run("demoview", {"sideways"}), Lines{"usage: demoview <recorded | first | third | free>"});
    // A missing or unknown mode prints the usage and must leave the recorded view on.
    EXPECT_FALSE(camera().active);

    EXPECT_EQ(run("demoview", {"third"}), Lines{});
    EXPECT_TRUE(camera().active);
    EXPECT_TRUE(camera().follows_player);
    // Nobody was followed, so the lowest slot of 12 and 3 is chosen. Later changes between first
    // and third person keep that player.
    EXPECT_EQ(camera().followed, 3);
    EXPECT_TRUE(app->third_person);
    EXPECT_EQ(app->held, HeldActions{});
    EXPECT_FALSE(app->wheel_jump);

    run("demoview", {"first"});
    EXPECT_FALSE(app->third_person);
    EXPECT_EQ(camera().followed, 3);

    run("demoview", {"free"});
    EXPECT_FALSE(camera().follows_player);
    EXPECT_TRUE(camera().free_fly.has_value());

    // Going back to the recorded view drops the followed player and the free camera's place too.
    run("demoview", {"recorded"});
    EXPECT_FALSE(camera().active);
    EXPECT_FALSE(camera().follows_player);
    EXPECT_FALSE(camera().free_fly.has_value());

    // Keys held in the chosen view stay held while it stays chosen.
    run("demoview", {"first"});
    app->held.forward = true;
    run("demoview", {"third"});
    EXPECT_TRUE(app->held.forward);
}

// With no player to show, the mode falls back to the free camera in first person, where follow
// would refuse and leave the camera off.
TEST_F(CameraCommands, DemoviewThirdWithNobodyFliesFree) {
    watch_demo({});
    run("demoview", {"third"});
    EXPECT_TRUE(camera().active);
    EXPECT_FALSE(camera().follows_player);
    EXPECT_FALSE(app->third_person);
    EXPECT_TRUE(camera().free_fly.has_value());
}

TEST_F(CameraCommands, ARecordedViewIsRefusedOnAServerDemo) {
    watch_demo({3});
    app->server_view.server_demo = true;
    run("follow");
    EXPECT_EQ(run("demoview", {"recorded"}),
              Lines{"a server demo has no recording player: pick a player or the free camera"});
    // The refusal comes before any change: the camera still follows slot 3.
    EXPECT_TRUE(camera().active);
    EXPECT_TRUE(camera().follows_player);
    EXPECT_EQ(camera().followed, 3);
}

// A real server on loopback that notes the texts it receives.
class OnlineCamera : public CameraCommands {
protected:
    void SetUp() override {
        // Has to run first, since connecting needs the client and the handlers it sets up.
        CameraCommands::SetUp();
        UdpSocket socket = test::bound_loopback_socket();
        // Read before the socket is moved into the server, because the connect command needs the
        // port.
        const std::uint16_t port = socket.local_address()->port;
        server.emplace(create_net_server(std::move(socket), 4, std::string(version_tag), port).value());
        run("connect", {fmt::format("127.0.0.1:{}", port)});
        // Each round lets the client take its step and then the server read its socket. The loop
        // ends once connected, or at once if there is no client, and the check below tells the two
        // apart. The limit is 2000 rounds of at least 1 ms.
        for (int round = 0; round < 2000; ++round) {
            const NetClient* client = online_client(app->server_view);
            if (client == nullptr || client->is_connected()) break;
            server_input_step(*app);
            for (ServerEvent& event : poll_server_socket(*server, app->frame_start)) keep(event);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(online_client(app->server_view) && online_client(app->server_view)->is_connected());
        // Forgets the texts that came while connecting, so that tests see just their own requests.
        received.clear();
    }

    // Keeps the reliable messages as text and ignores other events, such as a client connecting.
    void keep(const ServerEvent& event) {
        if (const auto* text = std::get_if<ServerEvent::Reliable>(&event.value)) {
            received.emplace_back(text->data.begin(), text->data.end());
        }
    }

    // The texts received until `last` came, or none more within the deadline.
    Lines received_until(const std::string& last) {
        // Uses the real clock because frame_start doesn't advance in this loop.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::ranges::find(received, last) == received.end() && std::chrono::steady_clock::now() < deadline) {
            if (NetClient* client = online_client(app->server_view)) (void)client->poll(app->frame_start);
            for (ServerEvent& event : poll_server_socket(*server, app->frame_start)) keep(event);
            std::this_thread::sleep_for(1ms);
        }
        Lines wanted;
        // Takes the texts and leaves the list empty, so a second call starts afresh.
        for (const std::string& text : std::exchange(received, {})) {
            if (text.starts_with("follow") || text == "freefly" || text == "spectate" || text == "join") {
                wanted.push_back(text);
            }
        }
        return wanted;
    }

    std::optional<NetServer> server;
    Lines received;
};

TEST_F(OnlineCamera, RequestsGoToTheServer) {
    EXPECT_EQ(run("spectate", {"ignored"}), Lines{});
    // Asking to spectate isn't enough: the command looks at the view's spectating flag, which is
    // still off until the test sets it below.
    EXPECT_EQ(run("follow", {"alice"}), Lines{"spectate first (spectate)"});
    app->server_view.spectating = true;
    // The name is turned into a slot on the client: "alice" matches row 5 and goes out as "follow
    // 5".
    app->server_view.score_rows = {row(2, "Bob"), row(5, "Alice")};
    EXPECT_EQ(run("follow", {"alice"}), Lines{});
    // The arguments are joined with a space into one name. No row matches, so nothing is sent.
    EXPECT_EQ(run("follow", {"nobody", "here"}), Lines{"no player called nobody here"});
    run("follow");
    run("follow", {"prev"});
    run("freefly");
    // Sent last as the marker received_until waits for. The two refused follow commands leave no
    // text before it.
    run("join");
    EXPECT_EQ(received_until("join"), (Lines{"spectate", "follow 5", "follow next", "follow prev", "freefly", "join"}));
}

TEST_F(OnlineCamera, SpecviewTwiceWhileFollowingIsThirdPersonThenFreefly) {
    app->server_view.spectating = true;
    EXPECT_EQ(run("specview"), Lines{"follow a player first (mouse1)"});
    // Set by hand, since the test's server just notes requests and never assigns a player.
    camera().follows_player = true;
    camera().followed = 5;
    // Third person is a local change, so this sends nothing. The second call sends the one
    // "freefly" that comes before "join".
    run("specview");
    EXPECT_TRUE(app->third_person);
    run("specview");
    EXPECT_FALSE(app->third_person);
    run("join");
    EXPECT_EQ(received_until("join"), (Lines{"freefly", "join"}));
}

}  // namespace
}  // namespace varlo
