// The visible lists of 64 players moving about the real duel map (seeded
// walks that slide along walls and fall to the floor, some crouched, some
// dead, one fight locked) against the lists written out plainly: every pair's
// twenty rays traced through the plain grid walk of the reference. Skipped
// when the free game data was not fetched.
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/eye.hpp"
#include "game/move_records.hpp"
#include "server/sim/visible_lists.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/reference_trace.hpp"
#include "tests/support/test_data.hpp"
#include "tests/support/test_worlds.hpp"
#include "world/float_math.hpp"

namespace varlo {
namespace {

constexpr std::uint64_t player_count = 64;
const Vec3 body_mins{-15, -15, -24};
const Vec3 body_maxs{15, 15, 32};

// Line of sight as the rules say it: both alive, the target's origin within
// the lightning gun's range of the eye, at most two of the twenty rays to the
// ring around its body blocked.
bool plain_sight(const testing::ReferenceGrid& grid, const Player& viewer, const Player& target, float range) {
    if (!viewer.alive() || !target.alive()) return false;
    const Vec3 eye = eye_position(viewer.move);
    const Vec3& o = target.move.origin;
    if (length(o - eye) > range) return false;
    const float height = target.move.crouched ? 40.0f : 56.0f;
    int blocked = 0;
    for (int level = 0; level < 4; ++level) {
        const float z = o.z + (static_cast<float>(level) + 0.5f) * height * 0.25f - 24.0f;
        for (int k = 0; k < 5; ++k) {
            const float a = static_cast<float>(18 * level + 72 * k) * degrees_to_radians;
            const Vec3 point{o.x + 13.5f * cos_f32(a), o.y + 13.5f * sin_f32(a), z};
            if (grid.trace(eye, point, {}, {}).fraction < 1.0f && ++blocked > 2) return false;
        }
    }
    return true;
}

std::vector<std::uint64_t> plain_list(const testing::ReferenceGrid& grid, const GameState& state,
                                      std::uint64_t viewer_slot, const GameRules& rules) {
    std::vector<std::uint64_t> list;
    const Player& viewer = *state.players[viewer_slot];
    for (std::uint64_t slot = 0; slot < state.players.size(); ++slot) {
        if (slot == viewer_slot || !state.players[slot]) continue;
        const Player& other = *state.players[slot];
        const bool hidden = rules.fight_lock && viewer.fight && *viewer.fight != slot &&
                            length(other.move.origin - viewer.move.origin) < rules.lock_hide_dist;
        if (!hidden && plain_sight(grid, viewer, other, rules.range_lg)) list.push_back(slot);
    }
    return list;
}

// One step of a walk: a slide of up to 48 units in a random direction that
// stops at walls, then a fall of up to 200 units to the floor.
void walk(const testing::ReferenceGrid& grid, MoveState& move, std::mt19937& random) {
    std::uniform_real_distribution<float> step(-48, 48);
    const Vec3 target = move.origin + Vec3{step(random), step(random), 0};
    const TraceResult slide = grid.trace(move.origin, target, body_mins, body_maxs);
    if (!slide.start_solid) move.origin = slide.end;
    const TraceResult fall = grid.trace(move.origin, move.origin - Vec3{0, 0, 200}, body_mins, body_maxs);
    if (!fall.start_solid) move.origin = fall.end;
}

TEST(VisibleListsEquivalence, MovingPlayersOnTheDuelMapSeeWhatThePlainRaysSee) {
    if (!testing::game_pk3(test::duel_map_pk3)) GTEST_SKIP() << testing::missing_game_data(test::duel_map_pk3);
    auto world = test::duel_map_world();
    ASSERT_TRUE(world) << world.error();
    GameFixture game;
    game.state.world = std::move(*world);
    game.set("g_fightlock", "1");
    const testing::ReferenceGrid grid(game.state.world.brushes);
    const std::vector<Spawn>& spawns = game.state.world.spawns;
    ASSERT_FALSE(spawns.empty());

    std::mt19937 random(64);
    for (std::uint64_t slot = 0; slot < player_count; ++slot) {
        Player& p = game.put_player(slot);
        p.move.origin = spawns[slot % spawns.size()].origin;
        p.move.crouched = slot % 7 == 3;
        if (slot % 13 == 5) p.death_time = GameTime{};
    }
    game.at(0).fight = 1;
    game.at(1).fight = 0;

    VisibleLists lists;
    std::size_t pairs_in_sight = 0;
    for (std::uint64_t frame = 1; frame <= 6; ++frame) {
        for (std::uint64_t slot = 0; slot < player_count; ++slot) {
            for (int s = 0; s < 3; ++s) walk(grid, game.at(slot).move, random);
        }
        game.state.tick_count = 25 * frame;
        const GameRules rules = game_rules_from_cvars(game.state.cvars.rules, game.console);
        update_visible_lists(lists, game.state, player_count, rules);
        ASSERT_EQ(lists.by_slot.size(), player_count);
        for (std::uint64_t viewer = 0; viewer < player_count; ++viewer) {
            ASSERT_EQ(lists.by_slot[viewer], plain_list(grid, game.state, viewer, rules))
                << "frame " << frame << " viewer " << viewer;
            pairs_in_sight += lists.by_slot[viewer].size();
        }
    }
    // The walks must leave many pairs in sight and many out of it.
    EXPECT_GT(pairs_in_sight, 500u);
    EXPECT_LT(pairs_in_sight, 6u * 64u * 50u);
}

}  // namespace
}  // namespace varlo
