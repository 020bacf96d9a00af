// The lightning-gun beam that traces its wall only when something lies along
// its range, against the plain beam that always traces it first: seeded
// random shots among players, corpses and body records, on the square map
// and on the real duel map, aimed at players (so that walls often stand in
// between) or anywhere, with rewound positions, the fight lock on and off
// and ranges from none to unlimited. The hit, and every body the beam then
// destroys, must be the same. The real map is skipped when the free game
// data was not fetched.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/aim.hpp"
#include "game/eye.hpp"
#include "server/sim/antilag.hpp"
#include "server/sim/bodies.hpp"
#include "server/sim/weapons.hpp"
#include "tests/support/game_fixture.hpp"
#include "tests/support/test_data.hpp"
#include "tests/support/test_worlds.hpp"

namespace varlo {
namespace {


struct Destroyed {
    std::vector<Body> bodies;
    std::vector<GoneBody> gone;
    std::vector<bool> corpses_gone;

    friend bool operator==(const Destroyed&, const Destroyed&) = default;
};

Destroyed after_bodies(GameState state, std::uint64_t shooter, const Vec3& eye, const Vec3& direction,
                       const std::optional<AntilagHit>& hit, float range, float wall, const Console& console) {
    lg_hit_bodies(state, shooter, eye, direction, hit.has_value(), hit ? hit->distance : 0, range, console, wall);
    Destroyed destroyed{state.bodies, state.gone_bodies, {}};
    for (const std::optional<Player>& each : state.players) destroyed.corpses_gone.push_back(each && each->body_gone);
    return destroyed;
}

// Players about the given places, some dead long enough to be breakable,
// body records, and a short rewind history of the players moving.
void populate(GameFixture& game, const std::vector<Vec3>& places, std::mt19937& random) {
    std::uniform_real_distribution<float> offset(-120, 120);
    std::uniform_int_distribution<int> percent(0, 99);
    game.state.clock = {.seconds = 50, .nanoseconds = 0};
    const GameTime dead_a_while{.seconds = 48, .nanoseconds = 0};
    for (std::uint64_t slot = 0; slot < 24; ++slot) {
        Player& p = game.put_player(slot);
        const Vec3& at = places[slot % places.size()];
        p.move.origin = {at.x + offset(random), at.y + offset(random), at.z + offset(random) / 4};
        p.move.crouched = percent(random) < 20;
        p.lag_us = static_cast<std::uint32_t>(percent(random) * 400);
        if (percent(random) < 15) p.death_time = dead_a_while;
        if (percent(random) < 20) p.view_time = 49'950'000 + static_cast<std::uint64_t>(percent(random)) * 400;
    }
    for (int i = 0; i < 6; ++i) {
        const Vec3& at = places[static_cast<std::size_t>(i) % places.size()];
        game.state.bodies.push_back({.death_time = dead_a_while,
                                     .slot = static_cast<std::uint64_t>(i),
                                     .position = {at.x + offset(random), at.y + offset(random), at.z}});
    }
    for (int tick = 0; tick < 4; ++tick) {
        record_antilag(game.state);
        game.state.clock.nanoseconds += 20'000'000;
        for (std::optional<Player>& each : game.state.players) each->move.origin.x += offset(random) / 8;
    }
}

void compare_shots(GameFixture& game, std::mt19937& random, int shots) {
    std::uniform_int_distribution<std::uint64_t> any_slot(0, game.state.players.size() - 1);
    std::uniform_real_distribution<float> angle(-180, 180);
    std::uniform_real_distribution<float> jitter(-24, 24);
    std::uniform_int_distribution<int> percent(0, 99);
    const float ranges[] = {768, 0, 100000, std::numeric_limits<float>::infinity()};
    // The bodies' part reads no world: its copies leave the map out.
    GameState without_world = game.state;
    without_world.world = World{};
    int hits = 0;
    int untraced = 0;
    for (int shot = 0; shot < shots; ++shot) {
        const float range = ranges[shot % 4 == 3 ? percent(random) % 4 : 0];
        game.set("g_fightlock", percent(random) < 30 ? "1" : "0");
        const std::uint64_t shooter = any_slot(random);
        const Vec3 eye = eye_position(game.at(shooter).move);
        Vec3 direction = angle_vectors(angle(random), angle(random) / 2);
        if (percent(random) < 60) {
            // At a player, give or take a little more than its width.
            const Vec3 target = game.at(any_slot(random)).move.origin;
            const Vec3 towards{target.x + jitter(random) - eye.x, target.y + jitter(random) - eye.y,
                               target.z + jitter(random) - eye.z};
            const float length = std::sqrt(towards.x * towards.x + towards.y * towards.y + towards.z * towards.z);
            if (length > 0) direction = {towards.x / length, towards.y / length, towards.z / length};
        }
        SCOPED_TRACE("shot " + std::to_string(shot));
        const float plain_wall = wall_limit(game.state.world, eye, direction, range);
        const std::optional<AntilagHit> plain_hit =
            antilag_hit_before(game.state, shooter, eye, direction, plain_wall, 0, game.console);
        const LgBeam beam = lg_beam(game.state, shooter, eye, direction, range, game.console);
        ASSERT_EQ(beam.hit, plain_hit);
        ASSERT_EQ(after_bodies(without_world, shooter, eye, direction, beam.hit, range, beam.wall, game.console),
                  after_bodies(without_world, shooter, eye, direction, plain_hit, range, plain_wall, game.console));
        hits += plain_hit ? 1 : 0;
        untraced += beam.wall == range && plain_wall != range ? 1 : 0;
    }
    // Both kinds of shot were asked about: hits, and misses whose wall was
    // left untraced although a wall stood in the beam.
    EXPECT_GT(hits, shots / 40);
    EXPECT_GT(untraced, shots / 40);
}

TEST(LgBeamEquivalence, SquareMapShotsMeetWhatThePlainBeamMeets) {
    GameFixture game;
    std::mt19937 random(7);
    populate(game, {{0, 0, 24}, {300, -200, 24}, {-400, 350, 24}}, random);
    compare_shots(game, random, 4000);
}

TEST(LgBeamEquivalence, DuelMapShotsMeetWhatThePlainBeamMeets) {
    if (!testing::game_pk3(test::duel_map_pk3)) GTEST_SKIP() << testing::missing_game_data(test::duel_map_pk3);
    auto world = test::duel_map_world();
    ASSERT_TRUE(world) << world.error();
    GameFixture game;
    game.state.world = std::move(*world);
    std::vector<Vec3> places;
    for (const Spawn& spawn : game.state.world.spawns) places.push_back(spawn.origin);
    ASSERT_FALSE(places.empty());
    std::mt19937 random(11);
    populate(game, places, random);
    compare_shots(game, random, 4000);
}

}  // namespace
}  // namespace varlo
