/*
 * Runs a PlayerScene through made-up frames and checks the pose requests and the state it keeps.
 * Living players leave animation state in scene.players. A death turns that state into an entry in
 * scene.bodies, which gives body requests until it is 6.5 seconds old, and scene.gone keeps a
 * removed body from being made again while its player stays dead. The scene lives on between
 * frames, so the times and the order of the calls within a test matter.
 */
#include "varlo/players/player_scene.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "tests/varlo/players/scene_fixtures.hpp"

namespace varlo {
namespace {

using testing::at_ms;
using testing::standing;

struct SceneTest : ::testing::Test {
    PlayerScene scene;
    PlayerModelList models;
    ModelSlots slots;
    FrameModelValues values = frame_model_values(0.3f, 50, 1, 0, 1, "", "", "");
    // How far the clock handed to animate_players runs past the frame time. The death tests use it
    // to steer which animation is picked.
    std::chrono::nanoseconds clock_lag{0};
    Instant frame{};

    SceneTest() { models.push_back(testing::scene_player()); }

    // Plays one frame at the given time. A client missing from the list counts as unseen and loses
    // its state.
    std::vector<PoseRequest> frame_at(std::int64_t ms, std::vector<PlayerFrameInput> players) {
        frame = at_ms(ms);
        std::vector<PoseRequest> requests;
        // Unseen players go first. Bodies come after players, so someone who dies in this frame
        // already gets a body request from it.
        forget_unseen_players(scene, players);
        animate_players(scene, players, models, slots, 0, values, frame, [this] { return frame + clock_lag; },
                        requests);
        animate_bodies(scene, models, slots, 0, frame, requests);
        return requests;
    }
};

PlayerFrameInput dead(std::uint8_t client, Vec3 at = {}) {
    PlayerFrameInput input = standing(client);
    input.dead = true;
    input.position = at;
    return input;
}

TEST(FrameModelValues, ClampsAndDefaults) {
    // Values out of range move to the nearest limit: speed 0 becomes 0.001, an interval of 2 ms
    // becomes 4 ms, stored as 0.004 seconds, and lean 2 becomes 1. A colour may start with #, and
    // an unreadable one turns white.
    const FrameModelValues v = frame_model_values(0, 2, 2, 0, 0, "ff0000", "zz", "#00ff00");
    EXPECT_FLOAT_EQ(v.swing_speed, 0.001f);
    EXPECT_FLOAT_EQ(v.torso_attack_interval, 0.004f);
    EXPECT_FLOAT_EQ(v.lean_factor, 1);
    EXPECT_FALSE(v.enemy_bright);
    EXPECT_FALSE(v.muzzle_flash);
    EXPECT_EQ(v.part_colours[0], (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(v.part_colours[1], (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(v.part_colours[2], (std::array<float, 3>{0, 1, 0}));
    // Not-a-number ends at the lower limit for the speed, but counts as on for both switches
    // because it isn't zero.
    const FrameModelValues odd = frame_model_values(std::nanf(""), 80, -1, std::nanf(""), std::nanf(""), "", "", "");
    EXPECT_FLOAT_EQ(odd.swing_speed, 0.001f);
    EXPECT_FLOAT_EQ(odd.torso_attack_interval, 0.08f);
    EXPECT_FLOAT_EQ(odd.lean_factor, 0);
    EXPECT_TRUE(odd.enemy_bright);
    EXPECT_TRUE(odd.muzzle_flash);
}

TEST_F(SceneTest, LivePlayerGetsARequestWithLeanAndFlash) {
    PlayerFrameInput input = standing(3);
    input.position = {10, 20, 30};
    input.velocity = {100, 40, 0};
    input.yaw = 90;
    input.pitch = 12;
    input.firing = true;
    const std::vector<PoseRequest> requests = frame_at(0, {input});
    ASSERT_EQ(requests.size(), 1u);
    const PoseRequest& r = requests[0];
    EXPECT_EQ(r.kind, PoseKind::live);
    EXPECT_EQ(r.client, 3);
    EXPECT_EQ(r.position, (Vec3{10, 20, 30}));
    EXPECT_FLOAT_EQ(r.legs_yaw, 90);
    EXPECT_FLOAT_EQ(r.head_yaw, 90);
    EXPECT_FLOAT_EQ(r.head_pitch, 12);
    // At yaw 90 forward is +y, so the velocity is 40 forward and 100 sideways. A twentieth of each
    // gives a side lean of 5 and a forward lean of 2.
    EXPECT_NEAR(r.side_lean, (0 * 40 - 1 * 100) * -0.05f, 1e-4f);
    EXPECT_NEAR(r.forward_lean, (0 * 100 + 1 * 40) * 0.05f, 1e-4f);
    EXPECT_TRUE(r.muzzle_flash);
    EXPECT_FALSE(r.knife_present);
    EXPECT_EQ(scene.players.at(3).torso_animation, 7);

    values.muzzle_flash = false;
    values.lean_factor = 0.5f;
    const PoseRequest again = frame_at(16, {input})[0];
    EXPECT_FALSE(again.muzzle_flash);
    // Half the lean factor gives half of the earlier 5 in the very next frame, with no easing
    // between them.
    EXPECT_NEAR(again.side_lean, 2.5f, 1e-4f);
}

TEST_F(SceneTest, KnifeSwingPhase) {
    PlayerFrameInput input = standing(2);
    input.weapon = weapon_knife;
    EXPECT_TRUE(frame_at(0, {input})[0].knife_present);
    EXPECT_FLOAT_EQ(frame_at(0, {input})[0].swing_phase, 0);
    input.knife_swings = 1;
    // The swing starts in the frame where the count has gone up, so this frame is needed although
    // its requests are dropped. 200 ms later the phase is 5, and after 500 ms it is 10.
    frame_at(100, {input});
    EXPECT_NEAR(frame_at(300, {input})[0].swing_phase, 5, 1e-4f);
    EXPECT_FLOAT_EQ(frame_at(600, {input})[0].swing_phase, 10);
}

TEST_F(SceneTest, DeathMakesAFollowingBodyFromTheState) {
    PlayerFrameInput input = standing(5);
    input.yaw = 30;
    frame_at(0, {input});
    input.yaw = 60;
    frame_at(16, {input});
    // Copied now, because the death frame erases the entry and the body's yaws have to be compared
    // with it.
    const PlayerAnim state = scene.players.at(5);
    input.dead = true;
    input.position = {1.5f, 2, 3};
    clock_lag = std::chrono::nanoseconds(7);
    const std::vector<PoseRequest> requests = frame_at(32, {input});
    EXPECT_FALSE(scene.players.contains(5));
    ASSERT_EQ(scene.bodies.size(), 1u);
    const DeathBody& body = scene.bodies[0];
    EXPECT_EQ(body.death_time, at_ms(32));
    // The pick adds the clock's 7 ns past the frame, the client number and the bits of the x
    // position. For 1.5 the sum is 1069547532, which divides by 3, so animation 0 is expected.
    const std::uint64_t pick = 7 + 5 + std::bit_cast<std::uint32_t>(1.5f);
    EXPECT_EQ(body.death_animation, (std::array<std::uint8_t, 3>{0, 2, 4})[pick % 3]);
    EXPECT_FLOAT_EQ(body.legs_yaw, state.legs_yaw);
    EXPECT_FLOAT_EQ(body.torso_yaw, state.torso_yaw);
    EXPECT_TRUE(body.following);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, PoseKind::body);

    // The player is still reported dead, so the same body moves along and no second one is made.
    input.position = {9, 9, 9};
    frame_at(48, {input});
    EXPECT_EQ(scene.bodies[0].position, (Vec3{9, 9, 9}));
    EXPECT_EQ(scene.bodies.size(), 1u);

    // Back alive at the origin, the player lets go of the body, which stays at its last place.
    PlayerFrameInput alive = standing(5);
    frame_at(64, {alive});
    EXPECT_FALSE(scene.bodies[0].following);
    EXPECT_EQ(scene.bodies[0].position, (Vec3{9, 9, 9}));
    frame_at(80, {input});  // dies again: a second body
    EXPECT_EQ(scene.bodies.size(), 2u);
}

TEST_F(SceneTest, DeathAnimationPickCoversAllThree) {
    std::vector<std::uint8_t> seen;
    // Client 0 at x = 0 adds nothing to the pick, so the lag alone chooses: 0, 1 and 2 give
    // animations 0, 2 and 4.
    for (int lag = 0; lag < 3; ++lag) {
        scene = {};
        clock_lag = std::chrono::nanoseconds(lag);
        frame_at(0, {dead(0)});
        seen.push_back(scene.bodies.at(0).death_animation);
    }
    std::ranges::sort(seen);
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{0, 2, 4}));
}

TEST_F(SceneTest, GoneListBlocksNewBodiesUntilSeenAlive) {
    scene.gone = {4};
    EXPECT_TRUE(frame_at(0, {dead(4)}).empty());
    EXPECT_TRUE(scene.bodies.empty());
    // One frame alive takes the client off the list, so its next death leaves a body again.
    frame_at(10, {standing(4)});
    EXPECT_TRUE(scene.gone.empty());
    frame_at(20, {dead(4)});
    EXPECT_EQ(scene.bodies.size(), 1u);
}

TEST_F(SceneTest, BodiesSinkAndAreDroppedAtSixAndAHalfSeconds) {
    frame_at(0, {dead(1, {0, 0, 100})});
    EXPECT_FLOAT_EQ(frame_at(5000, {})[0].position.z, 100);
    const std::vector<PoseRequest> late = frame_at(6499, {});
    ASSERT_EQ(late.size(), 1u);
    // Sinking starts after 5 seconds at 10 units a second: 1.499 seconds make 14.99 units. One
    // millisecond later the body is dropped.
    EXPECT_NEAR(late[0].position.z, 100 - 14.99f, 1e-3f);
    EXPECT_TRUE(frame_at(6500, {}).empty());
    EXPECT_TRUE(scene.bodies.empty());
}

TEST_F(SceneTest, BodyGoneRemovesTheClientsNearestWithinReach) {
    frame_at(0, {dead(1, {80, 0, 0}), dead(2, {300, 0, 0})});
    HitParticles particles;
    // Sparks burst where the server said, body or not.
    EXPECT_FALSE(remove_gone_body(scene, 1, {-40, 0, 0}, particles, at_ms(10)));  // 120 away
    EXPECT_EQ(scene.bodies.size(), 2u);
    ASSERT_EQ(particles.particles.size(), 24u);
    EXPECT_EQ(particles.particles.back().start, (Vec3{-40, 0, 0}));
    EXPECT_FALSE(remove_gone_body(scene, 2, {80, 0, 0}, particles, at_ms(10))) << "another client's body";
    EXPECT_EQ(scene.bodies.size(), 2u);
    // The body is 80 away, which is within reach. This is the third burst of 24 sparks, hence 72
    // below.
    EXPECT_TRUE(remove_gone_body(scene, 1, {0, 0, 0}, particles, at_ms(10)));
    ASSERT_EQ(scene.bodies.size(), 1u);
    EXPECT_EQ(scene.bodies[0].client, 2);
    EXPECT_EQ(particles.particles.size(), 72u);
    EXPECT_EQ(scene.gone, (std::vector<std::uint8_t>{1}));
    // Client 1 is still reported dead, but the gone list stops a new body, so the one request is
    // for client 2.
    EXPECT_TRUE(frame_at(20, {dead(1, {80, 0, 0}), dead(2, {300, 0, 0})}).size() == 1);

    // A body whose player is alive again bursts without joining the list.
    frame_at(30, {standing(2)});
    EXPECT_TRUE(remove_gone_body(scene, 2, {290, 0, 0}, particles, at_ms(40)));
    EXPECT_EQ(scene.gone, (std::vector<std::uint8_t>{1}));
}

TEST_F(SceneTest, UnseenPlayersAreForgottenAndNoModelsMeansNoWork) {
    frame_at(0, {standing(1), standing(2)});
    EXPECT_EQ(scene.players.size(), 2u);
    frame_at(10, {standing(2)});
    EXPECT_FALSE(scene.players.contains(1));
    models.clear();
    // Without models a living player gives no request and a dead one leaves no body.
    EXPECT_TRUE(frame_at(20, {standing(2), dead(3)}).empty());
    EXPECT_TRUE(scene.bodies.empty());
}

}  // namespace
}  // namespace varlo
