// The server's snapshots as the client takes them in: the server clock and
// the interpolation ring on a bare view, then whole snapshots on a harness
// client (values, items, fight results, the free camera, reconciliation and
// the refusal of anything not newer than what was applied), the
// interpolation delay, and a demo playing through the frame.

#include "varlo/online/snapshot_intake.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/demo/demo_test_bytes.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/interpolation/interpolation_ring.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"
#include "varlo/online/server_messages.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;

// Checks how a snapshot travels from its arrival into the client's state, first through
// file_into_interpolation on a bare view and then through take_snapshot on a started client. On
// the way the server clock is estimated, the entities go into the interpolation ring, the header
// values are copied, and the prediction is rebuilt from the server's player. Each layer depends on
// order: times must rise for the clock and ring, sequence numbers for the values and prediction.
// The last fixture writes a demo and runs real frames, so that its records take the same path as
// network events.
const Instant origin = Instant{} + 100s;

// A snapshot whose time is `ms` milliseconds of server time.
Snapshot at_server_ms(std::uint32_t seq, double ms) {
    Snapshot snapshot;
    snapshot.seq = seq;
    // Rounding matters because a time such as 1000.2 ms has no exact double; cutting it off could
    // lose a microsecond and change the gap under test.
    snapshot.time_us = static_cast<std::uint64_t>(std::llround(ms * 1000.0));
    return snapshot;
}

// A demo source serves here because it needs no socket, and these tests call the clock functions
// directly.
ServerView fresh_view() { return new_server_view(testing::playback_named("clock"), origin); }

// ---- the server clock and the interpolation ring ----

TEST(ServerClock, TheTickIntervalIsTheShortestGapDownToHalfAMillisecond) {
    struct Case {
        double gap_ms;
        double interval;
    };
    // The interval starts at 4 ms and only shrinks: a 16 ms gap leaves it alone, 2 ms replaces it,
    // and 0.2 ms is held at the lower limit of 0.5 ms.
    for (const Case& c : {Case{4, 0.004}, Case{16, 0.004}, Case{0.2, 0.0005}, Case{2, 0.002}}) {
        ServerView view = fresh_view();
        file_into_interpolation(view, at_server_ms(1, 1000), origin + 10ms);
        EXPECT_DOUBLE_EQ(view.tick_interval, 0.004) << "the first snapshot has no gap";
        // Both snapshots arrive at the same local instant, so the interval can only come from the
        // difference of their server times.
        file_into_interpolation(view, at_server_ms(2, 1000 + c.gap_ms), origin + 10ms);
        EXPECT_NEAR(view.tick_interval, c.interval, 1e-12) << c.gap_ms;
    }
}

TEST(ServerClock, TheFirstSnapshotSetsTheOffsetAndLaterOnesFollowATwentiethOfTheWay) {
    ServerView view = fresh_view();
    // Until a snapshot has come there is no offset, and the server's time is reported as missing
    // rather than as zero.
    EXPECT_FALSE(server_time(view, origin).has_value());
    file_into_interpolation(view, at_server_ms(1, 5000), origin + 1s);
    ASSERT_TRUE(view.clock_offset_set);
    // The offset is server time minus local time since the view began: 5.0 s minus 1.0 s.
    EXPECT_DOUBLE_EQ(view.clock_offset, 4.0);
    EXPECT_DOUBLE_EQ(*server_time(view, origin + 1s), 5.0);

    // Due 4 ms later by the clock, it comes 30 ms late: the offset moves by
    // 5% of the 30 ms, and the ring keeps both entries.
    file_into_interpolation(view, at_server_ms(2, 5004), origin + 1s + 34ms);
    // This arrival alone would give 5.004 - 1.034 = 3.970, which is 0.030 below the old offset. A
    // twentieth of that is 0.0015, so the offset becomes 3.9985.
    EXPECT_NEAR(view.clock_offset, 4.0 - 0.0015, 1e-9);
    EXPECT_EQ(view.interpolation_ring.size(), 2u);

    // 300 ms off: the clock is set anew and the ring starts again.
    file_into_interpolation(view, at_server_ms(3, 5008), origin + 1s + 338ms);
    // The new estimate is 3.670, about 0.33 s away from 3.9985. A step that large is taken at once
    // instead of being eased in.
    EXPECT_NEAR(view.clock_offset, 5.008 - 1.338, 1e-9);
    // Entries filed under the old offset are dropped, leaving just the snapshot that caused the
    // jump.
    ASSERT_EQ(view.interpolation_ring.size(), 1u);
    EXPECT_DOUBLE_EQ(view.interpolation_ring.front().server_time, 5.008);
}

TEST(ServerClock, ASnapshotNotAfterTheNewestEntryMovesNothing) {
    ServerView view = fresh_view();
    file_into_interpolation(view, at_server_ms(1, 5000), origin + 1s);
    file_into_interpolation(view, at_server_ms(2, 5004), origin + 1s + 4ms);
    const double offset = view.clock_offset;
    const double interval = view.tick_interval;
    // The first time equals the newest entry's and the second lies before it; both count as not
    // newer.
    for (const double ms : {5004.0, 5002.0}) {
        // The arrival at 2 s would give an offset of about 3.0, so any use of it by the clock
        // would show up as a jump from 4.0.
        file_into_interpolation(view, at_server_ms(3, ms), origin + 2s);
        EXPECT_EQ(view.clock_offset, offset) << ms;
        EXPECT_EQ(view.interpolation_ring.size(), 2u) << ms;
        EXPECT_EQ(view.tick_interval, interval) << ms;
    }
}

TEST(InterpolationRing, LivingPlayersAreMovedForwardByTheirLagUpTo50Ms) {
    Snapshot snapshot = at_server_ms(1, 1000);
    EntityState lagging;
    lagging.slot = 2;
    lagging.origin = {100, 200, 24};
    lagging.velocity = {320, -100, 40};
    // 80 ms is over the limit, so this player is moved by 50 ms; the next one, with 20 ms, is
    // moved by its full lag.
    lagging.lag_us = 80'000;
    EntityState short_lag = lagging;
    short_lag.slot = 3;
    short_lag.lag_us = 20'000;
    EntityState dead = lagging;
    dead.slot = 4;
    // The dead player keeps the same velocity and lag, so only the flag can be what spares it from
    // being moved.
    dead.dead = true;
    snapshot.entities = {lagging, short_lag, dead};

    ServerView view = fresh_view();
    file_into_interpolation(view, snapshot, origin);
    ASSERT_EQ(view.interpolation_ring.size(), 1u);
    const std::vector<EntityState>& filed = view.interpolation_ring.front().entities;
    ASSERT_EQ(filed.size(), 3u);
    // 320 units a second for 0.05 s adds 16, giving 116. In the same way y becomes 195 and z 26.
    EXPECT_FLOAT_EQ(filed[0].origin.x, 100 + 320 * 0.05f);
    EXPECT_FLOAT_EQ(filed[0].origin.y, 200 - 100 * 0.05f);
    EXPECT_FLOAT_EQ(filed[0].origin.z, 24 + 40 * 0.05f);
    // The lag is set to zero once it has been worked into the position, so that it cannot be
    // applied a second time.
    EXPECT_EQ(filed[0].lag_us, 0u);
    // Here the whole 20 ms count: 100 plus 6.4.
    EXPECT_FLOAT_EQ(filed[1].origin.x, 100 + 320 * 0.02f);
    EXPECT_EQ(filed[2], dead) << "a dead player is copied as it is";
    EXPECT_EQ(snapshot.entities[0].origin.x, 100) << "the snapshot itself is untouched";
}

TEST(InterpolationRing, HoldsTheNewest256) {
    ServerView view = fresh_view();
    for (std::uint32_t i = 0; i < 300; ++i) {
        // Local and server time advance by the same 4 ms, so the offset stays constant and no jump
        // empties the ring during the filling.
        file_into_interpolation(view, at_server_ms(i + 1, 1000 + 4.0 * i), origin + std::chrono::milliseconds(4 * i));
    }
    ASSERT_EQ(view.interpolation_ring.size(), interpolation_ring_capacity);
    // 300 snapshots into 256 places push out the first 44, so the oldest one left has index 44 and
    // a time of 1.176 s.
    EXPECT_DOUBLE_EQ(view.interpolation_ring.front().server_time, (1000 + 4.0 * 44) / 1000);
    EXPECT_DOUBLE_EQ(view.interpolation_ring.back().server_time, (1000 + 4.0 * 299) / 1000);
}

// ---- the interpolation delay ----

TEST(InterpolationDelay, FollowsTheTickIntervalAndTheNetmode) {
    ServerView none = new_server_view({}, origin);
    // With no source and no delay asked for, the base is 8 ms, and the nudge of 3 is added to it.
    EXPECT_DOUBLE_EQ(interpolation_delay(none, 0, 3), 8 + 3);
    // A delay that is asked for replaces the base but not the nudge, giving 23.
    EXPECT_DOUBLE_EQ(interpolation_delay(none, 20, 3), 20 + 3);

    ServerView source = fresh_view();
    source.netmode = NetMode::source;
    // In the source netmode the base is two ticks, and the tick starts at 4 ms.
    EXPECT_DOUBLE_EQ(interpolation_delay(source, 0, 0), 8);
    file_into_interpolation(source, at_server_ms(1, 1000), origin);
    file_into_interpolation(source, at_server_ms(2, 1016), origin + 16ms);
    // The 16 ms gap did not lengthen the tick, so the base is still 8. A negative nudge lowers the
    // result to 6.5.
    EXPECT_DOUBLE_EQ(interpolation_delay(source, 0, -1.5f), 8 - 1.5) << "the interval only shrinks";
    file_into_interpolation(source, at_server_ms(3, 1018), origin + 18ms);
    // The 2 ms gap shortened the tick, and two of those make 4.
    EXPECT_NEAR(interpolation_delay(source, 0, -1.5f), 4 - 1.5, 1e-9);
    EXPECT_DOUBLE_EQ(interpolation_delay(source, 20, -1.5f), 20 - 1.5);

    source.netmode = NetMode::q3;
    // The q3 netmode waits for one tick instead of two, so the same view now gives 2.
    EXPECT_NEAR(interpolation_delay(source, 0, 0), 2, 1e-9);
    // NaN compares false with everything and would spread through the sum, so both settings have
    // to be caught before they are used.
    EXPECT_NEAR(interpolation_delay(source, std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::quiet_NaN()),
                2, 1e-9)
        << "numbers that do not read count as nothing";
}

// ---- whole snapshots on a client ----

void set(ClientApp& app, std::string_view name, std::string_view value) {
    // The result of the lookup is used without a check, so the name must be that of an existing
    // cvar.
    set_cvar(app.console, *find_cvar(app.console, name), value);
}

// Gives each test an online client whose connection is never answered, so the snapshots passed to
// take() are the only ones that arrive.
class TakingSnapshots : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started();
        ASSERT_NE(app, nullptr);
        // take() moves frame_start on by hand, so it is set to the harness clock before the view
        // is created from it.
        app->frame_start = harness.clock.now();
        UdpSocket quiet = test::bound_loopback_socket();
        const std::string address = "127.0.0.1:" + std::to_string(quiet.local_address()->port);
        app->server_view = new_server_view(
            NetClient::open(address, "me", version_tag, generate_keypair(), std::nullopt).value(), app->frame_start);
        // The bound socket is kept so that the port the client was opened on stays taken until the
        // test ends.
        server_socket.emplace(std::move(quiet));
    }

    // A snapshot 4 ms of server time after the previous one, standing on the
    // square's floor.
    Snapshot next(std::uint32_t seq) {
        Snapshot snapshot;
        snapshot.seq = seq;
        // The number is widened to 64 bits before the multiplication; the wrap test passes
        // 0xfffffffe, whose product with 4000 would not fit into 32 bits.
        snapshot.time_us = 10'000'000 + std::uint64_t{seq} * 4000;
        snapshot.health = 100;
        snapshot.player.origin = {0, 0, 24};
        snapshot.player.on_ground = true;
        snapshot.player.ground_normal = {0, 0, 1};
        return snapshot;
    }

    void take(const Snapshot& snapshot, const Snapshot* base = nullptr) {
        // Local time moves 4 ms per call whatever the number, so it keeps step with the server's
        // time only when the numbers follow one another.
        app->frame_start += 4ms;
        // The snapshot is encoded first, so the decoder is part of what is tested. With a base,
        // the bytes are written against that snapshot and can be read only by a client that has
        // it.
        take_snapshot(*app, write_snapshot(snapshot, base));
    }

    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    std::optional<UdpSocket> server_socket;
};

TEST_F(TakingSnapshots, TheHeaderValuesAndItemsAreKept) {
    Snapshot snapshot = next(1);
    snapshot.health = 73;
    // Read as an unsigned 16-bit number, -2 is 65536 - 2 = 65534, the value checked below.
    snapshot.hits = -2;  // a 16-bit counter that wrapped
    snapshot.opponent = 4;
    snapshot.damage_dealt = 1234;
    snapshot.last_hit = 5;
    snapshot.knife_attacks = 9;
    snapshot.lg_accuracy = 31;
    snapshot.fight_accuracy = 40;
    snapshot.opponent_accuracy = 22;
    snapshot.fights_ended = 6;
    snapshot.fight_result = 7;  // beyond the codes: read as 0
    snapshot.items = {{.slot = 4, .health = 55, .accuracy = 12}};
    take(snapshot);
    const SnapshotValues& values = app->server_view.values;
    EXPECT_EQ(values.health, 73);
    EXPECT_EQ(values.hit_counter, 65534);
    EXPECT_EQ(values.opponent, 4);
    EXPECT_EQ(values.damage_dealt, 1234u);
    EXPECT_EQ(values.damage_target, 5);
    EXPECT_EQ(values.knife_swing_counter, 9);
    EXPECT_EQ(values.accuracy, 31);
    EXPECT_EQ(values.fight_accuracy, 40);
    EXPECT_EQ(values.opponent_fight_accuracy, 22);
    EXPECT_EQ(values.fight_counter, 6);
    EXPECT_EQ(values.fight_result_code, 0);
    EXPECT_FALSE(values.ranked_fight);
    EXPECT_EQ(app->server_view.items, snapshot.items);
    EXPECT_TRUE(app->server_view.first_snapshot_seen);
    EXPECT_FALSE(app->server_view.fight_result.has_value()) << "the first snapshot only sets the counter";
    ASSERT_TRUE(app->server_view.prediction.state.has_value());
    // No commands had been predicted, so nothing is replayed and the state is exactly the server's
    // player.
    EXPECT_EQ(*app->server_view.prediction.state, snapshot.player);
    EXPECT_TRUE(app->server_view.clock_offset_set);
    EXPECT_EQ(app->recorder.newest_snapshot_seq, 1u) << "online, the recording took it";
}

TEST_F(TakingSnapshots, BytesThatDoNotDecodeOrLackTheirBaseAreDropped) {
    // Three bytes are too few for a snapshot; the call must return without touching the view.
    take_snapshot(*app, std::vector<std::uint8_t>{1, 2, 3});
    const Snapshot base = next(1);
    // The missing base is found out before anything is stored, so neither the values nor the clock
    // take part of it.
    take(next(2), &base);  // base 1 was never received
    EXPECT_TRUE(app->server_view.snapshots.empty());
    EXPECT_FALSE(app->server_view.first_snapshot_seen);
    EXPECT_FALSE(app->server_view.clock_offset_set);
}

TEST_F(TakingSnapshots, AChangedFightCounterMakesAResultWithTheOpponentHeldBefore) {
    Snapshot first = next(1);
    // The first snapshot sets the counter to 3 and the opponent to 2 without making a result; the
    // next one is compared with these.
    first.fights_ended = 3;
    first.opponent = 2;
    take(first);
    Snapshot ended = next(2);
    ended.fights_ended = 4;
    // The server has already cleared the opponent when the fight ends, so the result has to use
    // the one from the snapshot before.
    ended.opponent.reset();
    ended.fight_accuracy = 45;
    ended.opponent_accuracy = 38;
    ended.fight_result = 1;
    take(ended);
    ASSERT_TRUE(app->server_view.fight_result.has_value());
    const ShownFightResult& result = *app->server_view.fight_result;
    // The rating stays empty here because a snapshot carries none; the server's "rating" text
    // fills it in.
    EXPECT_FALSE(result.rating.has_value());
    EXPECT_EQ(result.made, app->frame_start);
    EXPECT_EQ(result.opponent, 2);
    EXPECT_EQ(result.fight_accuracy, 45);
    EXPECT_EQ(result.opponent_fight_accuracy, 38);
    EXPECT_EQ(result.result_code, 1);

    // The counter read after "follow" belongs to another player: no result.
    app->server_view.fight_result.reset();
    // Following another player has to make the next counter a starting value again, as it is for a
    // first snapshot.
    take_server_text(*app, "follow 3");
    Snapshot followed = next(3);
    // The counter goes from 4 to 9, which without the follow would count as a fight that had
    // ended.
    followed.fights_ended = 9;
    take(followed);
    EXPECT_FALSE(app->server_view.fight_result.has_value());
    // The snapshot after the follow sets the flag again, so later changes of the counter make
    // results as usual.
    EXPECT_TRUE(app->server_view.first_snapshot_seen);
}

// A late snapshot carries an old state and old counters: applied, it would
// put the player back, make a fight result of a counter going backwards and
// drop predicted commands.
TEST_F(TakingSnapshots, ASnapshotNotNewerThanTheNewestChangesNothing) {
    // Numbers 10 and 12 leave a gap at 11, which gives the loop below a snapshot that is truly
    // late as well as a repeated one.
    take(next(10));
    Snapshot newest = next(12);
    newest.fights_ended = 5;
    newest.health = 90;
    take(newest);
    // One command is left waiting in the prediction ring. A late snapshot that was applied would
    // drop it through its ack of 1.
    predict_command(app->server_view.prediction, 1, UserCmd{.duration_us = 8000, .forward = 127}, &app->game->world,
                    current_move_params(*app));
    const std::optional<MoveState> predicted = app->server_view.prediction.state;
    const std::size_t ring_entries = app->server_view.interpolation_ring.size();
    const double offset = app->server_view.clock_offset;
    // The counter went from 0 to 5, which made a result. It is cleared so that the loop can tell
    // whether a late snapshot makes another.
    app->server_view.fight_result.reset();  // the one the newest made

    // 11 is older than the newest and 12 equals it, so both sides of "not newer" are covered.
    for (const std::uint32_t seq : {11u, 12u}) {
        Snapshot late = next(seq);
        late.time_us += 1'000'000;  // even one whose time reads newer
        late.health = 20;
        late.fights_ended = 4;
        // A position far from the predicted one makes any reconciliation with the late state
        // visible.
        late.player.origin = {500, 500, 24};
        late.ack = 1;
        take(late);
        const ServerView& now = app->server_view;
        EXPECT_EQ(now.values.health, 90) << seq;
        EXPECT_EQ(now.values.fight_counter, 5) << seq;
        EXPECT_FALSE(now.fight_result.has_value()) << seq;
        EXPECT_EQ(now.prediction.state, predicted) << seq;
        // The waiting command is still there, so the ack was not read either.
        EXPECT_EQ(now.prediction.ring.size(), 1u) << seq;
        EXPECT_EQ(now.interpolation_ring.size(), ring_entries) << seq;
        EXPECT_EQ(now.clock_offset, offset) << seq;
        EXPECT_EQ(app->recorder.newest_snapshot_seq, 12u) << seq;
    }
}

// Newer by its number but not by its time (a server clock that stood
// still): applied, but neither the clock nor the ring moves.
TEST_F(TakingSnapshots, ANewerSnapshotOfAnOldTimeAppliesWithoutTheClock) {
    take(next(1));
    take(next(2));
    const double offset = app->server_view.clock_offset;
    Snapshot same_time = next(3);
    // next(3) would be 4 ms later; giving it the time of snapshot 2 separates the check on numbers
    // from the check on times.
    same_time.time_us = next(2).time_us;
    same_time.health = 55;
    same_time.player.origin = {10, 20, 24};
    take(same_time);
    EXPECT_EQ(app->server_view.values.health, 55);
    // The player's state follows the number, so it moves to the new place although the ring still
    // holds just two entries.
    EXPECT_EQ(app->server_view.prediction.state->origin, (Vec3{10, 20, 24}));
    EXPECT_EQ(app->server_view.interpolation_ring.size(), 2u);
    EXPECT_EQ(app->server_view.clock_offset, offset);
}

TEST_F(TakingSnapshots, SequenceNumbersWrap) {
    // From 0xfffffffe to 1 is three steps forward once the 32-bit number wraps. A plain comparison
    // would call 1 the older and refuse it.
    take(next(0xffff'fffeu));
    Snapshot wrapped = next(1);
    // next(1) would compute a time far in the past, so the time is set to 8 ms after the first
    // snapshot's.
    wrapped.time_us = next(0xffff'fffeu).time_us + 8000;
    wrapped.health = 42;
    take(wrapped);
    EXPECT_EQ(app->server_view.values.health, 42);
}

TEST_F(TakingSnapshots, TheServersMoveParametersReconcile) {
    // With gravity switched off by the server, a player in the air keeps
    // its height through the replayed command.
    MoveParams floating = move_params_from_cvars(app->game_cvars.move, app->console);
    // Zero gravity stands out from the client's own cvars: a replay with the wrong parameters
    // would pull the player below 300.
    floating.gravity = 0;
    app->server_view.server_move_params = floating;
    // The command is predicted before the snapshot and is not acknowledged by it, so it stays in
    // the ring and is replayed for 40 ms on top of the server's state.
    predict_command(app->server_view.prediction, 1, UserCmd{.duration_us = 40'000}, &app->game->world, floating);
    Snapshot snapshot = next(1);
    snapshot.player.origin = {0, 0, 300};
    snapshot.player.on_ground = false;
    take(snapshot);
    ASSERT_TRUE(app->server_view.prediction.state.has_value());
    EXPECT_FLOAT_EQ(app->server_view.prediction.state->origin.z, 300);
}

TEST_F(TakingSnapshots, AServerDemoStartsTheFreeCameraWhereThePlayerStands) {
    // The text has to come before the first snapshot, because it is that snapshot which gives the
    // camera its place.
    take_server_text(*app, "serverdemo");
    Snapshot first = next(1);
    first.player.origin = {40, 50, 60};
    take(first);
    ASSERT_TRUE(app->server_view.camera.free_fly.has_value());
    EXPECT_EQ(app->server_view.camera.free_fly->origin, (Vec3{40, 50, 60}));
    Snapshot second = next(2);
    // The player moves on while the camera stays, so that later snapshots do not pull it away from
    // where the viewer has flown.
    second.player.origin = {0, 0, 0};
    take(second);
    EXPECT_EQ(app->server_view.camera.free_fly->origin, (Vec3{40, 50, 60})) << "only the first one";
}

TEST_F(TakingSnapshots, ARankedFightTakesTheLightningGun) {
    // The knife is chosen first and the unranked snapshot leaves it alone, so the later change can
    // only come from the ranked flag.
    app->weapon_choice = weapon_knife;
    Snapshot snapshot = next(1);
    take(snapshot);
    EXPECT_EQ(app->weapon_choice, weapon_knife);
    snapshot = next(2);
    snapshot.fight_ranked = true;
    take(snapshot);
    EXPECT_EQ(app->weapon_choice, weapon_lg);
}

TEST_F(TakingSnapshots, TheFramesStepSetsTheDelayFromTheCvars) {
    set(*app, "cl_interp", "0");
    set(*app, "cl_timenudge", "2");
    // No snapshot has been taken, so the tick is still 4 ms, and the nudge of 2 brings the delay
    // to 6.
    interpolation_delay_step(*app);
    EXPECT_DOUBLE_EQ(app->interpolation_delay_ms, 4 + 2) << "one tick of q3";
    set(*app, "cl_interp", "25");
    interpolation_delay_step(*app);
    // The 25 ms from cl_interp take the place of the tick, while the nudge still applies: 27.
    EXPECT_DOUBLE_EQ(app->interpolation_delay_ms, 25 + 2);
}

// ---- a demo through the frame ----

class WatchingDemo : public ::testing::Test {
protected:
    // Builds the demo in order of time: a text and a snapshot at 0, an input and a snapshot at
    // 10'000 microseconds, and a last snapshot at 30'000. The file is written before open_demo
    // looks for it.
    void SetUp() override {
        test::DemoBytesBuilder demo;
        demo.header().text(0, "netmode source");
        Snapshot first = test::numbered_snapshot(1);
        // The snapshots' server times are 20 ms apart although their records lie 10 ms apart,
        // which fits a playback at double speed.
        first.time_us = 2'000'000;
        first.health = 80;
        demo.snapshot(0, first);
        // Each field differs from a resting input, so the tests can tell that the recorded command
        // was really used.
        UserCmd recorded{.yaw = 45, .pitch = -10, .forward = -127, .jump_press = true, .weapon = 1};
        demo.record(3, 10'000, test::input_payload({recorded}));
        Snapshot second = test::numbered_snapshot(2);
        second.time_us = 2'020'000;
        second.health = 60;
        demo.snapshot(10'000, second);
        demo.snapshot(30'000, test::numbered_snapshot(3));
        harness.write_data_file("demos/walk.vdemo", std::string(demo.bytes.begin(), demo.bytes.end()));
        app = harness.started();
        ASSERT_NE(app, nullptr);
        Result<Playback> playback = open_demo("walk", harness.clock.now(), version_tag);
        ASSERT_TRUE(playback) << playback.error();
        app->server_view = new_server_view(std::move(*playback), harness.clock.now());
    }

    // std::get throws if the view holds another kind of source, so this is for use while the demo
    // is the source.
    Playback& playback() { return std::get<Playback>(app->server_view.source); }

    void frame_after(std::chrono::nanoseconds length) {
        harness.clock.advance(length);
        // The clock is advanced before the frame runs, because the frame takes the demo's progress
        // from the time that has passed.
        ASSERT_TRUE(run_frame(*app, GameCommandHandlers{}).has_value());
    }

    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
};

TEST_F(WatchingDemo, ItsRecordsBecomeTheFramesEventsAtItsSpeed) {
    // A frame of no length still plays the records stamped 0, so the first picture already has the
    // netmode and the first snapshot.
    frame_after(0ms);
    EXPECT_EQ(playback().current_time_us, 0u);
    EXPECT_EQ(app->server_view.netmode, NetMode::source) << "its texts are server texts";
    EXPECT_EQ(app->server_view.values.health, 80) << "its first snapshot";
    EXPECT_TRUE(app->server_view.first_snapshot_seen);

    playback().speed = 2;
    frame_after(10ms);
    // 10 ms at double speed is 20'000 microseconds of demo time. That passes the records at 10'000
    // but not the snapshot at 30'000.
    EXPECT_EQ(playback().current_time_us, 20'000u);
    EXPECT_EQ(app->server_view.values.health, 60);
    ASSERT_TRUE(app->server_view.demo_command.has_value());
    EXPECT_EQ(app->server_view.demo_command->yaw, 45);
    EXPECT_EQ(app->recorder.newest_snapshot_seq, std::nullopt) << "a demo is not recorded again";
    // The snapshot arrived at the demo's own instant, 20 ms after its start.
    EXPECT_NEAR(app->server_view.clock_offset, 2.020 - 0.020, 1e-6);

    playback().paused = true;
    frame_after(10ms);
    // While paused, passing time does not count: the position stays at 20'000.
    EXPECT_EQ(playback().current_time_us, 20'000u);

    playback().paused = false;
    frame_after(1s);
    // One second at double speed would reach far beyond the end, so the position is held at
    // 50'000.
    EXPECT_EQ(playback().current_time_us, playback().length_us) << "it stays at its length";
    EXPECT_EQ(playback().length_us, 50'000u);
}

TEST_F(WatchingDemo, TheRecordedCommandPlaysThePlayer) {
    frame_after(0ms);
    // At normal speed this lands exactly on 10'000, so a record is due at its own instant and not
    // just after it.
    frame_after(10ms);
    // A forward value of -127 turns into the held back key, so the recorded command drives the
    // same input state as a live player's keys.
    EXPECT_TRUE(app->held.back);
    EXPECT_FALSE(app->held.forward);
    EXPECT_FLOAT_EQ(app->view_yaw, 45);
    EXPECT_FLOAT_EQ(app->view_pitch, -10);
    EXPECT_EQ(app->weapon_choice, 1);
    EXPECT_TRUE(app->wheel_jump) << "the recording sets the jump press, nothing clears it";
}

}  // namespace
}  // namespace varlo
