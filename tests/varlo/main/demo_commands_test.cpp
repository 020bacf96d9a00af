// The demo and recording commands on a whole client: demo files written into
// the test's data folder and played through the real playback, recordings
// made into the same folder, and a real server on loopback for the
// connecting case.

#include "varlo/commands/demo_commands.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "net/net_server.hpp"
#include "platform/file_io.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/demo/demo_test_bytes.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/demo/demo_feed.hpp"
#include "varlo/demo/demo_recording.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/connection_commands.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;
using test::DemoBytesBuilder;
using test::numbered_snapshot;
using Lines = std::vector<std::string>;

// Runs console commands on a started client by calling their handlers directly, and compares the
// lines each one prints and the state it leaves. Demo files are built as bytes and written into
// the harness's data folder, where the demo command finds them. No whole frame runs here: tests
// set frame_start by hand after moving the clock, and call the recording step themselves when a
// changed cvar must reach the recorder. The recorder, the server view and the beams are the shared
// state the commands change.
constexpr std::string_view join_first = "join a server first: demos record what the server sends";

// Fixture holding one client and one handler table per test. Console lines pile up over the whole
// test, so the helpers return only what their own call added.
class DemoCommands : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started();
        ASSERT_NE(app, nullptr);
        // No frame runs to set this, so it is taken from the harness clock; later checks compare
        // creation times with it.
        app->frame_start = harness.clock.now();
        add_demo_commands(handlers);
        // Needed for "connect", which the record and fresh-state tests run next to the demo
        // commands.
        add_connection_commands(handlers);
    }

    // Notes the number of console lines, calls the handler and returns the lines after that mark.
    // This holds only while the console keeps its older lines. An unregistered name makes at()
    // throw, which fails the test.
    Lines run(const std::string& name, std::vector<std::string> args = {}) {
        const std::size_t before = console_lines(*app).size();
        handlers.at(name)(*app, GameCommand{name, std::move(args)});
        const Lines lines = console_lines(*app);
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // Does one recording step as a frame would, without the rest of the frame, and returns the
    // lines it printed. This is also what carries cl_replays and cl_replaybuffer into the
    // recorder.
    Lines step() {
        const std::size_t before = console_lines(*app).size();
        recording_step(*app);
        const Lines lines = console_lines(*app);
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // The cvar must exist, since the lookup's result is dereferenced unchecked.
    void set(std::string_view name, std::string_view value) {
        set_cvar(app->console, *find_cvar(app->console, name), value);
    }

    void write_demo(std::string_view name, const std::vector<std::uint8_t>& bytes) {
        // The string is built from a range, so zero bytes inside the demo are kept.
        harness.write_data_file(fmt::format("demos/{}.vdemo", name), std::string(bytes.begin(), bytes.end()));
    }

    // A demo of this version: "map square", then snapshots 0.5 s apart up
    // to `seconds`.
    void write_playable(std::string_view name, std::uint32_t seconds) {
        DemoBytesBuilder demo;
        demo.header().text(0, "map square");
        // Both ends count, so there are seconds * 2 + 1 snapshots. For 3 seconds that is 7: the
        // first with a delay of 0, then six of 500,000 us, which ends at 3,000,000 us.
        for (std::uint32_t half = 0; half <= seconds * 2; ++half) {
            demo.snapshot(half == 0 ? 0 : 500'000, numbered_snapshot(half + 1, static_cast<float>(half)));
        }
        write_demo(name, demo.bytes);
    }

    // Null when the view's source is not a demo. Fetch it again after a command that may replace
    // the source, and don't keep the pointer.
    Playback* playback() { return std::get_if<Playback>(&app->server_view.source); }

    // Members are destroyed in reverse order, so the client goes before the harness that started
    // it.
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    GameCommandHandlers handlers;
};

TEST_F(DemoCommands, DemoWithoutANameListsBothFolders) {
    EXPECT_EQ(run("demo"), Lines{"no demos yet (record one on a server: record [name])"});
    write_demo("duel", DemoBytesBuilder{}.header().bytes);
    // An empty file is listed too: the listing goes by file name and doesn't need a playable demo.
    harness.write_data_file("serverdemos/final.vdemo", "");
    EXPECT_EQ(run("demo"), Lines{"demos: duel final. usage: demo <name>"});
}

TEST_F(DemoCommands, DemoPlaysAFileOfThisVersionHere) {
    write_playable("duel", 3);
    app->held.forward = true;
    app->held.attack = true;
    app->wheel_jump = true;
    app->connect_started = harness.clock.now();  // an attempt the demo replaces
    // Moves the frame instant away from the one in SetUp, so the check on created can tell a new
    // view from the old one.
    harness.clock.advance(5ms);
    app->frame_start = harness.clock.now();
    EXPECT_EQ(run("demo", {"duel"}),
              Lines{"playing duel (demopause, demospeed <x>, demoseek <seconds | +n | -n>, disconnect to stop)"});
    ASSERT_NE(playback(), nullptr);
    EXPECT_EQ(playback()->name, "duel");
    EXPECT_EQ(playback()->length_us, 3'000'000u);
    // Keys and the wheel jump held before the demo must not carry over into it.
    EXPECT_EQ(app->held, HeldActions{});
    EXPECT_FALSE(app->wheel_jump);
    EXPECT_FALSE(app->connect_started) << "a demo shows no loading line";
    EXPECT_EQ(app->server_view.created, app->frame_start);
}

TEST_F(DemoCommands, ADemoThatDoesNotOpenLeavesTheCurrentDemoPlaying) {
    write_playable("good", 1);
    write_demo("broken", test::bytes_of("VDEX...."));
    run("demo", {"good"});
    const Lines lines = run("demo", {"broken"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "broken: not a varlo demo");
    // The broken file is turned down before the view is replaced, so the first demo is still the
    // source.
    ASSERT_NE(playback(), nullptr);
    EXPECT_EQ(playback()->name, "good");
}

TEST_F(DemoCommands, ANameThatWouldBeConsoleTextPlaysHere) {
    write_playable("-x", 1);
    // A leading sign doesn't turn the name into something else: it is opened as a demo file and
    // nothing is handed over.
    EXPECT_EQ(run("demo", {"-x"}),
              Lines{"playing -x (demopause, demospeed <x>, demoseek <seconds | +n | -n>, disconnect to stop)"});
    EXPECT_FALSE(app->handed_over.has_value());
}

TEST_F(DemoCommands, PauseSpeedAndSeekNeedADemo) {
    for (const char* name : {"demopause", "demospeed", "demoseek"}) {
        // "1" would be a valid speed and a valid seek time, so the line can only come from the
        // missing demo.
        EXPECT_EQ(run(name, {"1"}), Lines{"no demo playing (demo <name>)"}) << name;
    }
}

TEST_F(DemoCommands, DemoSpeedTakesFiveHundredthsToSixteen) {
    write_playable("duel", 1);
    run("demo", {"duel"});
    struct Case {
        const char* word;
        Lines lines;
        float speed;
    };
    // The order matters, as the speed carries over from row to row: the refused words come first
    // and must leave it at 1, and the last row leaves the 0.5 read back below.
    const Case cases[] = {{"20", {"demospeed: 0.05 to 16 (1 = normal)"}, 1.0f},
                          {"0.04", {"demospeed: 0.05 to 16 (1 = normal)"}, 1.0f},
                          {"fast", {"demospeed: 0.05 to 16 (1 = normal)"}, 1.0f},
                          {"0.05", {}, 0.05f},
                          {"16", {}, 16.0f},
                          {"0.5", {}, 0.5f}};
    for (const Case& c : cases) {
        EXPECT_EQ(run("demospeed", {c.word}), c.lines) << c.word;
        EXPECT_EQ(playback()->speed, c.speed) << c.word;
    }
    EXPECT_EQ(run("demospeed"), Lines{"demospeed 0.5"});
    // The command is a toggle and prints nothing either way.
    EXPECT_EQ(run("demopause"), Lines{});
    EXPECT_TRUE(playback()->paused);
    run("demopause");
    EXPECT_FALSE(playback()->paused);
}

TEST_F(DemoCommands, DemoSeekMovesAndRebuildsTheViewKeepingTheChoices) {
    write_playable("long", 40);
    run("demo", {"long"});
    EXPECT_EQ(run("demoseek"), Lines{"usage: demoseek <seconds from the start | +n | -n>"});
    EXPECT_EQ(run("demoseek", {"soon"}), Lines{"usage: demoseek <seconds from the start | +n | -n>"});
    // A bare number counts from the start of the demo, while a sign makes it relative to the
    // current time.
    EXPECT_EQ(run("demoseek", {"30"}), Lines{});
    EXPECT_EQ(playback()->current_time_us, 30'000'000u);

    ServerView& view = app->server_view;
    // Every field set from here to the command counter differs from what a new view would hold or
    // is checked after the seek, to separate what is carried over from what starts again.
    view.camera = SpectatorCamera{.active = true, .follows_player = true, .free_fly = {}, .followed = 7};
    view.spectating = true;
    view.server_demo = true;
    view.vote.own_kick_target = 4;
    view.netmode = NetMode::source;
    view.ranked_here = true;
    view.practice_server = true;
    view.bot_move_set = MirrorMode::mirror;
    view.first_snapshot_seen = true;
    view.command_counter = 90;
    harness.clock.advance(1s);
    app->frame_start = harness.clock.now();

    // 30 s - 1000 s would be before the start, so the time stops at 0. Going back also builds the
    // view anew.
    EXPECT_EQ(run("demoseek", {"-1000"}), Lines{});
    EXPECT_EQ(playback()->current_time_us, 0u);
    const ServerView& rebuilt = app->server_view;
    EXPECT_TRUE(rebuilt.camera.active);
    EXPECT_TRUE(rebuilt.camera.follows_player);
    EXPECT_EQ(rebuilt.camera.followed, 7);
    EXPECT_TRUE(rebuilt.spectating);
    EXPECT_TRUE(rebuilt.server_demo);
    EXPECT_EQ(rebuilt.vote.own_kick_target, std::optional<std::uint8_t>(4));
    EXPECT_EQ(rebuilt.netmode, NetMode::source);
    EXPECT_TRUE(rebuilt.ranked_here);
    EXPECT_TRUE(rebuilt.practice_server);
    EXPECT_EQ(rebuilt.bot_move_set, MirrorMode::mirror);
    // The per-connection state starts afresh.
    EXPECT_FALSE(rebuilt.first_snapshot_seen);
    // The 90 set above is gone: a rebuilt view counts commands from 1.
    EXPECT_EQ(rebuilt.command_counter, 1u);
    EXPECT_EQ(rebuilt.created, app->frame_start);

    // Relative to the 0 reached above, so 12.5 s is 12,500,000 us; "+0" then stays there.
    run("demoseek", {"+12.5"});
    EXPECT_EQ(playback()->current_time_us, 12'500'000u);
    run("demoseek", {"+0"});
    EXPECT_EQ(playback()->current_time_us, 12'500'000u);
}

TEST_F(DemoCommands, RecordChecksInOrder) {
    EXPECT_EQ(run("record"), Lines{std::string(join_first)});

    UdpSocket socket = test::bound_loopback_socket();
    // The port is read before the socket is moved into the server.
    const std::uint16_t port = socket.local_address()->port;
    NetServer server = create_net_server(std::move(socket), 4, std::string(version_tag), port).value();
    run("connect", {fmt::format("127.0.0.1:{}", port)});
    ASSERT_NE(online_client(app->server_view), nullptr);
    // The connection exists but the client has not joined yet, and that gives the same answer as
    // being offline.
    EXPECT_EQ(run("record", {"x"}), Lines{std::string(join_first)});

    set("cl_replays", "0");
    // Still not joined, yet the cvar's line is printed: the replay switch is checked before the
    // join.
    EXPECT_EQ(run("record", {"x"}), Lines{"replays are off (cl_replays 0)"});
    set("cl_replays", "1");

    write_playable("duel", 1);
    run("demo", {"duel"});
    EXPECT_EQ(run("record", {"x"}), Lines{"can't record while watching a demo"});
    set("cl_replays", "0");
    // The switch also comes before the check for a playing demo.
    EXPECT_EQ(run("record", {"x"}), Lines{"replays are off (cl_replays 0)"});
}

TEST_F(DemoCommands, StopWithoutARecording) { EXPECT_EQ(run("stop"), Lines{"not recording"}); }

TEST_F(DemoCommands, LeavingWhileRecordingSavesTheDemoThatFrame) {
    // Starts the recording directly on the recorder, because the record command would refuse
    // without a joined server.
    const std::string started = start_recording(app->recorder, "left", app->frame_start, harness.clock.wall_now());
    const std::filesystem::path path = harness.data_folder() / "demos" / "left.vdemo";
    ASSERT_EQ(started, fmt::format("recording {}", path.string()));
    // With a recording running but no server connection, a single step closes the file and reports
    // it. The next step has nothing left to save and stays silent.
    EXPECT_EQ(step(), Lines{fmt::format("demo saved: {}", path.string())});
    EXPECT_FALSE(app->recorder.recording.has_value());
    EXPECT_EQ(step(), Lines{});
    EXPECT_EQ(run("stop"), Lines{"not recording"});
}

TEST_F(DemoCommands, TheFrameStepKeepsTheReplayWindow) {
    struct Case {
        const char* replays;
        const char* minutes;
        std::uint64_t keep_us;
    };
    // Minutes become microseconds: 0.5 * 60,000,000 = 30,000,000. The result is held between 0 and
    // 60 minutes, so 100 gives 3,600,000,000 and -1 gives 0. With replays off the length is 0
    // whatever the minutes say.
    const Case cases[] = {{"1", "5", 300'000'000},
                          {"1", "100", 3'600'000'000},
                          {"1", "-1", 0},
                          {"0", "5", 0},
                          {"1", "0.5", 30'000'000}};
    for (const Case& c : cases) {
        set("cl_replays", c.replays);
        set("cl_replaybuffer", c.minutes);
        // Setting the cvars changes nothing in the recorder until this step reads them.
        step();
        EXPECT_EQ(app->recorder.keep_length_us, c.keep_us) << c.replays << " " << c.minutes;
    }
}

TEST_F(DemoCommands, SavingTheReplayBuffer) {
    set("cl_replaybuffer", "0");
    step();
    EXPECT_EQ(run("savereplay"), Lines{"the replay buffer is off (cl_replaybuffer)"});
    EXPECT_EQ(run("savefight"), Lines{"the replay buffer is off (cl_replaybuffer)"});
    set("cl_replaybuffer", "5");
    step();
    // The buffer is on now but holds no snapshots, which has its own line, different from being
    // off.
    EXPECT_EQ(run("savereplay"), Lines{"nothing to save yet"});
    EXPECT_EQ(run("savefight"), Lines{"no fight in the replay buffer"});

    // 125 s of snapshots, a fight from 100 s on that has not ended.
    const Instant origin = app->recorder.replay_origin;
    for (std::uint32_t second = 0; second <= 125; ++second) {
        const std::optional<std::uint8_t> opponent =
            second >= 100 ? std::optional<std::uint8_t>(3) : std::nullopt;
        // The time is passed in, so 125 s of play are stored without moving the harness clock.
        demo_snapshot(app->recorder, numbered_snapshot(second + 1, static_cast<float>(second), opponent), UserCmd{},
                      origin + std::chrono::seconds(second), harness.clock.wall_now());
    }
    const Lines saved = run("savereplay");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].starts_with("replay saved: ")) << saved[0];
    // The name gives the length really held, 125 s = 2m05s, not the 5 minutes the buffer could
    // keep.
    EXPECT_TRUE(saved[0].ends_with("_last2m05s.vdemo")) << saved[0];

    const Lines fight = run("savefight");
    ASSERT_EQ(fight.size(), 1u);
    EXPECT_TRUE(fight[0].ends_with("_fight.vdemo")) << fight[0];
    // The path is cut out of the printed line, and its stem is the name the demo command takes.
    const std::string fight_path = fight[0].substr(std::string_view("replay saved: ").size());
    const std::string name = std::filesystem::path(fight_path).stem().string();
    // 8 is the length of "playing " with its space.
    EXPECT_EQ(run("demo", {name}).front().substr(0, 8 + name.size()), fmt::format("playing {}", name));
    ASSERT_NE(playback(), nullptr);
    // The running fight from its start up to now: 25 s.
    EXPECT_GE(playback()->length_us, 25'000'000u);
    EXPECT_LE(playback()->length_us, 26'000'000u);

    set("cl_replays", "0");
    // No step has run since the cvar changed and the buffer is still full, so the commands read
    // cl_replays themselves.
    EXPECT_EQ(run("savereplay"), Lines{"replays are off (cl_replays 0)"});
    EXPECT_EQ(run("savefight"), Lines{"replays are off (cl_replays 0)"});
}

// A session of the past (a server's texts, its replay seconds and a fight)
// is in the demo state; connecting and opening a demo each start it afresh,
// so a saved replay or fight never reaches back into another session.
TEST_F(DemoCommands, EachConnectionAndEachDemoStartTheDemoStateAfresh) {
    set("cl_replaybuffer", "5");
    step();
    // The window length is a setting, not part of a session, so it must come through each fresh
    // start unchanged.
    const std::uint64_t keep_length = app->recorder.keep_length_us;
    ASSERT_GT(keep_length, 0u);
    // Puts one trace of a session in each place that must be emptied: state texts, a replay
    // segment, a fight, the client number and the beams' hit state. It then moves the clock 10 s,
    // so that a replay origin left over from before can't equal the new frame_start.
    const auto fill_with_a_past_session = [&] {
        app->recorder.client_number = 3;
        for (const char* text : {"map square", "follow 2", "spectator 1", "serverdemo"}) {
            keep_state_text(app->recorder, text);
        }
        demo_snapshot(app->recorder, numbered_snapshot(1, 0, std::uint8_t{4}), UserCmd{}, app->frame_start,
                      harness.clock.wall_now());
        ASSERT_EQ(app->recorder.replay_segments.size(), 1u);
        ASSERT_EQ(app->recorder.fights.size(), 1u);
        app->beams.hit_counter = 7;
        app->beams.predicted_hits.push_back(app->frame_start);
        harness.clock.advance(10s);
        app->frame_start = harness.clock.now();
    };
    // Checks the emptied state together with what must survive, the window length and the demos
    // folder. The two save commands at the end confirm the same from the player's side.
    const auto expect_afresh = [&](const char* after) {
        const DemoState& state = app->recorder;
        EXPECT_TRUE(state.state_texts.empty()) << after;
        EXPECT_TRUE(state.replay_segments.empty()) << after;
        EXPECT_TRUE(state.fights.empty()) << after;
        EXPECT_FALSE(state.client_number) << after;
        EXPECT_EQ(state.replay_origin, app->frame_start) << after;
        EXPECT_EQ(state.keep_length_us, keep_length) << after;
        EXPECT_EQ(state.demos_folder, harness.data_folder() / "demos") << after;
        EXPECT_FALSE(app->beams.hit_counter) << after << ": the old counter would confirm stale hits";
        EXPECT_TRUE(app->beams.predicted_hits.empty()) << after;
        EXPECT_EQ(run("savereplay"), Lines{"nothing to save yet"}) << after;
        EXPECT_EQ(run("savefight"), Lines{"no fight in the replay buffer"}) << after;
    };

    fill_with_a_past_session();
    // Nothing answers on this socket. Starting the attempt is enough, as the state must be fresh
    // before any reply.
    UdpSocket quiet = test::bound_loopback_socket();
    const Lines connecting = run("connect", {"127.0.0.1:" + std::to_string(quiet.local_address()->port)});
    ASSERT_FALSE(connecting.empty());
    EXPECT_TRUE(connecting.back().starts_with("connecting to ")) << connecting.back();
    expect_afresh("connect");

    // Filled again, so the demo command is tested on a used state and not on the one connect has
    // just emptied.
    fill_with_a_past_session();
    write_playable("duel", 3);
    ASSERT_FALSE(run("demo", {"duel"}).empty());
    ASSERT_NE(playback(), nullptr);
    expect_afresh("demo");
}

}  // namespace
}  // namespace varlo
