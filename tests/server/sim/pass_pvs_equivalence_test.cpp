// The potentially visible set found once per pass against the plain question
// asked for every pair, over 64 players moving about the real duel map
// (seeded walks that slide along walls and fall to the floor, some crouched,
// one fight locked) and free cameras anywhere in and around it. Skipped when
// the free game data was not fetched.
#include <cstdint>
#include <optional>
#include <random>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "game/eye.hpp"
#include "game/move_records.hpp"
#include "server/sim/fights.hpp"
#include "server/sim/snapshot_contents.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/test_data.hpp"
#include "tests/support/test_worlds.hpp"
#include "world/pvs.hpp"

namespace varlo {
namespace {

// Also serves as the client slot of a spectator: it lies one past the last player, so no player is
// skipped as the client's own.
constexpr std::uint64_t player_count = 64;

// Builds the target's box from its current move state on each call, with the top depending on
// whether it crouches, so nothing is carried over from an earlier question.
bool plain_box_in_pvs(const World& world, const Vec3& eye, const MoveState& target) {
    return box_in_pvs(world, eye, target.origin + player_mins, target.origin + player_maxs(target.crouched));
}

// The selection written out with one full question per pair.
std::vector<std::uint64_t> plain_selection(const GameState& state, std::uint64_t client, const Viewpoint& viewpoint,
                                           const GameRules& rules) {
    // Filled in ascending slot order, and the vectors are compared element by element, so
    // select_players must return the same order as well as the same slots.
    std::vector<std::uint64_t> selected;
    const auto* camera = std::get_if<CameraViewpoint>(&viewpoint);
    // The player looked through, who need not be the client. The slot must be occupied, as it is
    // dereferenced unchecked; for a camera the pointer stays null.
    const Player* viewer = camera ? nullptr : &*state.players[std::get<PlayerViewpoint>(viewpoint).slot];
    const Vec3 eye = eye_position(camera ? camera->camera : viewer->move);
    for (std::uint64_t slot = 0; slot < state.players.size(); ++slot) {
        // The client's own slot is dropped before anything else, so own_view below matters only
        // when the client follows somebody else.
        if (slot == client || !state.players[slot]) continue;
        const Player& other = *state.players[slot];
        const bool own_view = !camera && std::get<PlayerViewpoint>(viewpoint).slot == slot;
        // The camera test comes first and keeps the null viewer from being dereferenced.
        const bool hidden = !camera && hidden_by_fight_lock(rules, *viewer, other, slot);
        // A followed player is selected whatever the fight lock or visibility says.
        if (own_view || (!hidden && plain_box_in_pvs(state.world, eye, other.move))) selected.push_back(slot);
    }
    return selected;
}

// One step sideways of up to 48 units on each axis, stopped at the first thing hit, then a drop of
// up to 200. A trace that starts in solid is ignored, so the position then stays as it was.
void walk(const World& world, MoveState& move, std::mt19937& random) {
    std::uniform_real_distribution<float> step(-48, 48);
    const Vec3 mins = player_mins;
    const Vec3 maxs = player_maxs(move.crouched);
    const TraceResult slide = world.trace(move.origin, move.origin + Vec3{step(random), step(random), 0}, mins, maxs);
    if (!slide.start_solid) move.origin = slide.end;
    const TraceResult fall = world.trace(move.origin, move.origin - Vec3{0, 0, 200}, mins, maxs);
    if (!fall.start_solid) move.origin = fall.end;
}

TEST(PassPvsEquivalence, MovingPlayersAndCamerasOnTheDuelMapGetThePlainAnswers) {
    if (!testing::game_pk3(test::duel_map_pk3)) GTEST_SKIP() << testing::missing_game_data(test::duel_map_pk3);
    auto world = test::duel_map_world();
    ASSERT_TRUE(world) << world.error();
    ASSERT_TRUE(world->tree.has_value());
    GameFixture game;
    game.state.world = std::move(*world);
    game.set("g_fightlock", "1");
    const std::vector<Spawn>& spawns = game.state.world.spawns;
    ASSERT_FALSE(spawns.empty());
    for (std::uint64_t slot = 0; slot < player_count; ++slot) {
        Player& p = game.put_player(slot);
        // The index wraps round, so players may start inside one another; the walks trace against
        // the world alone and spread them out.
        p.move.origin = spawns[slot % spawns.size()].origin;
        // Slots 3, 10, 17 and so on up to 59 crouch, which brings both box heights into the
        // comparison.
        p.move.crouched = slot % 7 == 3;
    }
    game.at(0).fight = 1;
    game.at(1).fight = 0;

    const World& map = game.state.world;
    // The fixed seed repeats the same walks on each run, so a reported frame and slot can be found
    // again.
    std::mt19937 random(32);
    std::uniform_real_distribution<float> anywhere(-4096, 4096);
    std::size_t seen = 0;
    std::size_t culled = 0;
    for (int frame = 0; frame < 8; ++frame) {
        for (std::uint64_t slot = 0; slot < player_count; ++slot) {
            for (int s = 0; s < 3; ++s) walk(map, game.at(slot).move, random);
        }
        const GameRules rules = game_rules_from_cvars(game.state.cvars.rules, game.console);
        // Has to come after the walks and be made anew each frame: it is compared with answers
        // worked out from the players' present positions.
        const PassPvs pvs = pass_pvs(game.state);
        ASSERT_EQ(pvs.boxes.size(), player_count);
        for (std::uint64_t viewer = 0; viewer < player_count; ++viewer) {
            const Vec3 eye = eye_position(game.at(viewer).move);
            // Checked before the loop because the eye is dereferenced for each target.
            ASSERT_TRUE(pvs.eyes[viewer].has_value());
            for (std::uint64_t target = 0; target < player_count; ++target) {
                const bool plain = plain_box_in_pvs(map, eye, game.at(target).move);
                ASSERT_EQ(pvs_sees(map, *pvs.eyes[viewer], pvs.boxes[target]), plain)
                    << "frame " << frame << " viewer " << viewer << " target " << target;
                // Both counters are lvalues of one type, so the conditional picks which of them to
                // increment.
                ++(plain ? seen : culled);
            }
            // Here the client is the viewer, so its own slot is left out; the spectator's question
            // further down must include that same slot.
            const Viewpoint own = PlayerViewpoint{viewer};
            ASSERT_EQ(select_players(game.state, viewer, own, rules, pvs),
                      plain_selection(game.state, viewer, own, rules))
                << "frame " << frame << " viewer " << viewer;
            // A spectator in a slot of its own following this player.
            ASSERT_EQ(select_players(game.state, player_count, own, rules, pvs),
                      plain_selection(game.state, player_count, own, rules))
                << "frame " << frame << " followed " << viewer;
        }
        // Free cameras: near the players, and anywhere including outside the map.
        for (int c = 0; c < 32; ++c) {
            MoveState camera;
            // Even numbers hover 40 units above the players in slots 0 to 30; odd ones land
            // anywhere in a cube 8192 units wide.
            camera.origin = c % 2 == 0 ? game.at(static_cast<std::uint64_t>(c)).move.origin + Vec3{0, 0, 40}
                                       : Vec3{anywhere(random), anywhere(random), anywhere(random)};
            const Viewpoint view = CameraViewpoint{camera};
            ASSERT_EQ(select_players(game.state, player_count, view, rules, pvs),
                      plain_selection(game.state, player_count, view, rules))
                << "frame " << frame << " camera " << c;
        }
    }
    // The walks must leave many pairs potentially visible and many culled.
    EXPECT_GT(seen, 2000u);
    // Out of 8 * 64 * 64 = 32768 pairs, each viewer's own box included. If nearly all pairs gave
    // one answer, the comparison would prove little.
    EXPECT_GT(culled, 2000u);
}

}  // namespace
}  // namespace varlo
