// The other players of a frame: the interpolation between two ring entries
// (teleports, the short way round, the nearer entry's flags), the render
// time behind the server clock, the offline list, following and the
// drawn list, through the client's own step on a harnessed client.

#include "varlo/interpolation/other_players.hpp"

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/frame_situation.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;

// Fields not named here keep their defaults, so a test sets only what it is about.
EntityState at(std::uint8_t slot, Vec3 origin, float yaw = 0) {
    EntityState e;
    e.slot = slot;
    e.origin = origin;
    e.yaw = yaw;
    return e;
}

// The time is in seconds on the server's clock, the same scale as the render time the ring is read
// at.
InterpolationEntry entry(double time, std::vector<EntityState> entities) { return {time, std::move(entities)}; }

// The turn is first brought to its short form and then added to the older yaw, and the sum is left
// as it is. From 350 to 10 is +20, so halfway is 360 and not 0; from -170 to 170 is -20, so
// halfway is -180.
TEST(BlendRecords, YawGoesTheShortWayWithoutWrapping) {
    EXPECT_FLOAT_EQ(blend_records(at(1, {}, 350), at(1, {}, 10), 0.5f).yaw, 360.0f);
    EXPECT_FLOAT_EQ(blend_records(at(1, {}, 10), at(1, {}, 350), 0.5f).yaw, 0.0f);
    EXPECT_FLOAT_EQ(blend_records(at(1, {}, 0), at(1, {}, 90), 0.25f).yaw, 22.5f);
    EXPECT_FLOAT_EQ(blend_records(at(1, {}, -170), at(1, {}, 170), 0.5f).yaw, -180.0f);
}

// At 0.49 the numbers are blended, velocity 100 + 0.49 * 200 = 198 and pitch 10 + 0.49 * 20 =
// 19.8, while the flags are still wholly the older entry's.
TEST(BlendRecords, PositionsBlendAndFlagsComeFromTheNearerEntry) {
    EntityState older = at(3, {0, 0, 0});
    older.velocity = {100, 0, 0};
    older.pitch = 10;
    older.dead = true;
    older.knife = true;
    older.firing = false;
    EntityState newer = at(3, {100, 50, 10});
    newer.velocity = {300, 0, 0};
    newer.pitch = 30;
    newer.firing = true;
    const EntityState before = blend_records(older, newer, 0.49f);
    EXPECT_FLOAT_EQ(before.origin.x, 49);
    EXPECT_FLOAT_EQ(before.velocity.x, 198);
    EXPECT_FLOAT_EQ(before.pitch, 19.8f);
    EXPECT_TRUE(before.dead);
    EXPECT_TRUE(before.knife);
    EXPECT_FALSE(before.firing);
    // Exactly halfway already counts as nearer to the newer entry, so all three flags change here
    // while the origin goes on blending.
    const EntityState after = blend_records(older, newer, 0.5f);
    EXPECT_FALSE(after.dead);
    EXPECT_FALSE(after.knife);
    EXPECT_TRUE(after.firing);
    EXPECT_FLOAT_EQ(after.origin.y, 25);
}

// Outside the ring the end entries hold: 0.5 gives the first position and 9.0 the last, with
// nothing extrapolated. Between entries the share of the gap decides, so 1.15 is halfway from 100
// to 150 and gives 125.
TEST(InterpolatedPlayers, PicksTheEntriesAroundTheRenderTime) {
    const std::deque<InterpolationEntry> ring{entry(1.0, {at(1, {0, 0, 0})}), entry(1.1, {at(1, {100, 0, 0})}),
                                              entry(1.2, {at(1, {150, 0, 0})})};
    struct Case {
        double t;
        float x;
    };
    for (const Case& c : {Case{0.5, 0}, Case{1.0, 0}, Case{1.05, 50}, Case{1.1, 100}, Case{1.15, 125},
                          Case{1.2, 150}, Case{9.0, 150}}) {
        const std::vector<EntityState> out = interpolated_players(ring, c.t);
        ASSERT_EQ(out.size(), 1u) << c.t;
        // Compared with a tolerance because times such as 1.05 and 1.1 have no exact binary form,
        // so the share is not exactly a half.
        EXPECT_NEAR(out[0].origin.x, c.x, 1e-3) << c.t;
    }
    EXPECT_TRUE(interpolated_players({}, 1.0).empty());
}

TEST(InterpolatedPlayers, TeleportsNewcomersAndLeaversKeepTheNewerOrder) {
    // A move of more than 200 units between two entries is taken as a teleport, and blending it
    // would draw the player sliding across the map. The limit itself is still blended, as the next
    // ring shows.
    const std::deque<InterpolationEntry> far{entry(0, {at(1, {0, 0, 0})}), entry(1, {at(1, {250, 0, 0})})};
    EXPECT_EQ(interpolated_players(far, 0.5)[0].origin.x, 250) << "moved 250: drawn where he is now";
    const std::deque<InterpolationEntry> limit{entry(0, {at(1, {0, 0, 0})}), entry(1, {at(1, {0, 200, 0})})};
    EXPECT_EQ(interpolated_players(limit, 0.5)[0].origin.y, 100) << "200.0 is still blended";

    // The result follows the newer entry's list, 3 and then 1. Slot 1 is matched by number and not
    // by place in the list, and is blended from 0 to 10, giving 5.
    const std::deque<InterpolationEntry> ring{entry(0, {at(1, {0, 0, 0}), at(2, {0, 0, 0})}),
                                              entry(1, {at(3, {30, 0, 0}), at(1, {10, 0, 0})})};
    const std::vector<EntityState> out = interpolated_players(ring, 0.5);
    ASSERT_EQ(out.size(), 2u) << "2 was only in the older entry";
    EXPECT_EQ(out[0].slot, 3);
    EXPECT_EQ(out[0].origin.x, 30) << "only in the newer: drawn at once";
    EXPECT_EQ(out[1].slot, 1);
    EXPECT_EQ(out[1].origin.x, 5);
}

TEST(OfflinePlayers, SlotsFromOneOnSkippingEmptyOnes) {
    GameState game;
    // Slots 1 and 3 stay empty, so the result shows that a player keeps his slot number and is not
    // renumbered by his place in the list.
    game.players.resize(5);
    game.players[0].emplace();
    EXPECT_TRUE(offline_players(game).empty()) << "only the local player";
    game.players[2].emplace();
    game.players[2]->move.origin = {5, 6, 7};
    game.players[2]->last_cmd.yaw = 33;
    // The command's full range of 127 comes down to a step of one in the record, so -127 becomes
    // -1.
    game.players[2]->last_cmd.forward = -127;
    game.players[2]->last_cmd.attack = true;
    game.players[4].emplace();
    // Having a death time at all makes the player dead; the time itself is a default value.
    game.players[4]->death_time = GameTime{};
    // A weapon timer still running, 10 here, is what gives weapon_state 2 below.
    game.players[4]->move.weapon_timer = 10;
    const std::vector<EntityState> out = offline_players(game);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].slot, 2);
    EXPECT_EQ(out[0].origin, (Vec3{5, 6, 7}));
    EXPECT_EQ(out[0].yaw, 33);
    EXPECT_EQ(out[0].move_forward, -1);
    EXPECT_TRUE(out[0].firing);
    EXPECT_EQ(out[1].slot, 4);
    EXPECT_TRUE(out[1].dead);
    EXPECT_EQ(out[1].weapon_state, 2);
}

// Each test puts state straight into the app, runs other_players_step and reads viewed_players. A
// test that changes what kind of view this is, such as spectating, has to settle the situation
// again before the step.
class OtherPlayersStep : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started();
        ASSERT_NE(app, nullptr);
        app->frame_start = harness.clock.now();
    }
    // The lookup is dereferenced unchecked, so the name must be a registered cvar.
    void set(std::string_view name, std::string_view value) {
        set_cvar(app->console, *find_cvar(app->console, name), value);
    }
    // A demo whose ring holds one entry at server time 10 s: online rules
    // without a connection.
    void watch_demo(std::vector<EntityState> entities) {
        Playback playback = testing::playback_named("demo");
        // The demo's clock starts at the frame's own instant, so no demo time has passed yet and
        // the offset of 10 below is the whole server time.
        playback.virtual_instant = app->frame_start;
        app->server_view = new_server_view(std::move(playback), app->frame_start);
        app->server_view.clock_offset = 10;
        // The offset counts only with this flag; without it there is no render time and nobody is
        // shown.
        app->server_view.clock_offset_set = true;
        app->server_view.interpolation_ring.push_back(entry(10, std::move(entities)));
        // Comes last, because the situation is worked out from the view that was just put in.
        settle_situation(*app);
    }
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
};

TEST_F(OtherPlayersStep, OfflineWithOnlyTheLocalPlayerDrawsNobodyButThirdPersonDrawsHim) {
    other_players_step(*app);
    EXPECT_TRUE(app->viewed_players.other_players.empty());
    EXPECT_TRUE(app->viewed_players.drawn_players.empty());
    EXPECT_FALSE(app->viewed_players.third_person_view);
    set("cg_thirdperson", "1");
    // The own record is not taken from the game's player: position comes from local_view, yaw from
    // the view angle, movement and firing from the held keys. The values are set here so that each
    // source shows in the record.
    app->local_view.origin = {1, 2, 3};
    app->view_yaw = 77;
    app->held.forward = true;
    app->held.attack = true;
    other_players_step(*app);
    ASSERT_EQ(app->viewed_players.drawn_players.size(), 1u);
    const EntityState& own = app->viewed_players.drawn_players[0];
    EXPECT_EQ(own.slot, 0);
    EXPECT_EQ(own.origin, (Vec3{1, 2, 3}));
    EXPECT_EQ(own.yaw, 77);
    EXPECT_EQ(own.move_forward, 1);
    EXPECT_TRUE(own.firing);
    EXPECT_TRUE(app->viewed_players.third_person_view);
}

TEST_F(OtherPlayersStep, RecordsTheAspectOfTheBackBuffer) {
    // A height of zero, as a window without any area may report, is raised to 1, so the aspect is
    // 800 / 1 and never a division by zero.
    harness.display.size = {800, 0};
    other_players_step(*app);
    EXPECT_EQ(app->viewed_players.back_buffer_height, 1u);
    EXPECT_EQ(app->viewed_players.aspect, 800.0f);
    harness.display.size = {1280, 720};
    other_players_step(*app);
    EXPECT_FLOAT_EQ(app->viewed_players.aspect, 1280.0f / 720.0f);
}

TEST_F(OtherPlayersStep, TheRenderTimeIsTheDelayBehindTheServerClock) {
    watch_demo({at(1, {0, 0, 0})});
    app->server_view.interpolation_ring.push_back(entry(10.1, {at(1, {100, 0, 0})}));
    // A demo is read on its own clock: server time 10.1 whatever real time passed.
    std::get<Playback>(app->server_view.source).virtual_instant += 100ms;
    app->frame_start += 5s;
    // Two 60ths of a second are 33.3 ms, so the ring is read at 10.1 - 0.0333 = 10.0667, two
    // thirds of the way from 0 to 100.
    app->interpolation_delay_ms = 1000.0 / 60 * 2;
    other_players_step(*app);
    ASSERT_EQ(app->viewed_players.other_players.size(), 1u);
    EXPECT_NEAR(app->viewed_players.other_players[0].origin.x, 66.67, 0.05) << "33.3 ms behind";
    // 33.3 - 50 would be a delay of -16.7 ms; the newest entry's position comes out unchanged.
    app->interpolation_delay_ms = 1000.0 / 60 * 2 - 50;
    other_players_step(*app);
    EXPECT_NEAR(app->viewed_players.other_players[0].origin.x, 100, 1e-3) << "never a negative delay";
}

TEST_F(OtherPlayersStep, AWatchedDemoAddsTheRecordingPlayerWithTheCameraOn) {
    watch_demo({at(1, {0, 0, 0})});
    app->server_view.camera.active = true;
    UserCmd recorded;
    recorded.yaw = 33;
    recorded.forward = 127;
    // The recording player is not in the ring's entries, so his record is built from the demo's
    // recorded command, with yaw 33 and forward 127 turned into 1.
    app->server_view.demo_command = recorded;
    other_players_step(*app);
    EXPECT_EQ(app->viewed_players.other_players.size(), 1u) << "no recording player named yet";
    // This gives the added record its slot. Until it is known no record can be made, and once it
    // is, the record goes behind those from the ring.
    std::get<Playback>(app->server_view.source).recording_client = 4;
    other_players_step(*app);
    ASSERT_EQ(app->viewed_players.other_players.size(), 2u);
    const EntityState& own = app->viewed_players.other_players[1];
    EXPECT_EQ(own.slot, 4);
    EXPECT_EQ(own.yaw, 33.0f);
    EXPECT_EQ(own.move_forward, 1);
    app->server_view.server_demo = true;
    other_players_step(*app);
    EXPECT_EQ(app->viewed_players.other_players.size(), 1u) << "a server demo has no recording player";
}

TEST_F(OtherPlayersStep, NoClockOrNoEntryGivesNobody) {
    watch_demo({at(1, {0, 0, 0})});
    // The ring still has its entry here, so only the missing clock can empty the list; below it is
    // the other way round.
    app->server_view.clock_offset_set = false;
    other_players_step(*app);
    EXPECT_TRUE(app->viewed_players.other_players.empty());
    app->server_view.clock_offset_set = true;
    app->server_view.interpolation_ring.clear();
    other_players_step(*app);
    EXPECT_TRUE(app->viewed_players.other_players.empty());
}

TEST_F(OtherPlayersStep, ThirdPersonOnAServerButNotWhileSpectating) {
    set("cg_thirdperson", "1");
    watch_demo({at(1, {0, 0, 0})});
    other_players_step(*app);
    EXPECT_EQ(app->viewed_players.drawn_players.size(), 2u) << "the own record joins";
    app->server_view.spectating = true;
    // Spectating was changed after watch_demo had settled the situation, so it has to be settled
    // again for the step to see it.
    settle_situation(*app);
    other_players_step(*app);
    EXPECT_EQ(app->viewed_players.drawn_players.size(), 1u);
    EXPECT_FALSE(app->viewed_players.third_person_view);
}

TEST_F(OtherPlayersStep, FollowingInFirstPersonTakesTheRecordsViewAndLeavesHimUndrawn) {
    // Every field differs from its default so that its way into local_view can be seen: knife
    // becomes weapon 1, weapon_state 2 a timer of 1, and dead locks the view.
    EntityState followed = at(2, {40, 50, 60}, 123);
    followed.pitch = -7;
    followed.knife = true;
    followed.weapon_state = 2;
    followed.dead = true;
    watch_demo({at(1, {0, 0, 0}), followed});
    app->server_view.spectating = true;
    app->server_view.camera.follows_player = true;
    app->server_view.camera.followed = 2;
    set("cg_thirdperson", "1");
    // cg_thirdperson is on as well, yet the view stays in first person: while spectating the cvar
    // does not count, only the app's own third_person does, which is switched on further down.
    settle_situation(*app);
    other_players_step(*app);
    const ViewedPlayers& v = app->viewed_players;
    EXPECT_TRUE(v.following);
    ASSERT_TRUE(app->server_view.followed_record.has_value());
    EXPECT_EQ(app->server_view.followed_record->slot, 2);
    // The followed player stays in other_players and is left out of drawn_players alone, since the
    // camera sits inside him.
    EXPECT_EQ(v.other_players.size(), 2u);
    ASSERT_EQ(v.drawn_players.size(), 1u) << "followed left out, no own record while spectating";
    EXPECT_EQ(v.drawn_players[0].slot, 1);
    EXPECT_EQ(app->local_view.origin, (Vec3{40, 50, 60}));
    EXPECT_EQ(app->local_view.weapon, 1);
    EXPECT_EQ(app->local_view.weapon_timer, 1.0f);
    EXPECT_TRUE(app->local_view.locked);
    EXPECT_EQ(app->view_yaw, 123);
    EXPECT_EQ(app->view_pitch, -7);
    EXPECT_FALSE(v.third_person_view);
    EXPECT_FALSE(v.followed_stats.has_value()) << "the server's spectator mode: the header is his already";
    EXPECT_FALSE(v.followed_stats_missing);

    app->third_person = true;
    other_players_step(*app);
    EXPECT_EQ(app->viewed_players.drawn_players.size(), 2u) << "behind him: he is drawn";
    EXPECT_TRUE(app->viewed_players.third_person_view);
}

TEST_F(OtherPlayersStep, TheCameraLooksUpTheFollowedStatsAndAMissingRecordKeepsFollowing) {
    watch_demo({at(1, {0, 0, 0}), at(2, {9, 9, 9})});
    // The camera is on without the server's spectator mode, so the followed player's numbers have
    // to be looked up among the snapshot's items by slot.
    app->server_view.camera.active = true;
    app->server_view.camera.follows_player = true;
    app->server_view.camera.followed = 2;
    // The two items differ in health and accuracy, so taking the wrong one would show.
    app->server_view.items = {SnapshotItem{1, 80, std::nullopt}, SnapshotItem{2, 55, 37}};
    settle_situation(*app);
    other_players_step(*app);
    ASSERT_TRUE(app->viewed_players.followed_stats.has_value());
    EXPECT_EQ(app->viewed_players.followed_stats->health, 55);
    EXPECT_EQ(app->viewed_players.followed_stats->accuracy, 37);
    EXPECT_EQ(app->viewed_players.shown_health, 55);

    // No entry and no item has slot 5. Following stays on, but the record and the stats are
    // cleared rather than left over from slot 2.
    app->server_view.camera.followed = 5;
    // Neither player's position, so a view copied from a record would be noticed.
    app->local_view.origin = {1, 1, 1};
    other_players_step(*app);
    EXPECT_TRUE(app->viewed_players.following);
    EXPECT_FALSE(app->server_view.followed_record.has_value());
    EXPECT_EQ(app->local_view.origin, (Vec3{1, 1, 1})) << "the view stays for the frame";
    EXPECT_FALSE(app->viewed_players.followed_stats.has_value());
    EXPECT_TRUE(app->viewed_players.followed_stats_missing);
}

}  // namespace
}  // namespace varlo
