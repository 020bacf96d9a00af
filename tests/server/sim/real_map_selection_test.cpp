// Snapshot selection among players standing on the spawn points of a real duel
// map from the fetched free game data (see tests/support/test_data.hpp);
// skipped when the data was not fetched.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "common/game_files.hpp"
#include "tests/support/game_fixture.hpp"
#include "server/sim/snapshot_contents.hpp"
#include "server/sim/visibility.hpp"
#include "tests/support/game_data_map.hpp"
#include "tests/support/test_data.hpp"
#include "world/bsp.hpp"

namespace varlo {
namespace {

constexpr const char* map_pk3 = "pak6-patch088.pk3";

std::optional<World> load_duel_map() {
    const std::optional<std::vector<std::uint8_t>> bytes = testing::game_data_map_bytes(map_pk3, "pul1duel-oa");
    if (!bytes) return std::nullopt;
    std::expected<World, MapError> world = load_bsp("pul1duel-oa", *bytes);
    if (!world) return std::nullopt;
    return std::move(*world);
}

// A player in sight is in the potentially visible set, so whoever can see a
// player also receives it; and the rows cull some of the others.
TEST(RealMapSelection, EveryPlayerInSightIsIncludedAndSomeOthersAreCulled) {
    if (!testing::game_pk3(map_pk3)) GTEST_SKIP() << testing::missing_game_data(map_pk3);
    std::optional<World> world = load_duel_map();
    ASSERT_TRUE(world.has_value());
    GameFixture game;
    game.state.world = std::move(*world);
    const std::vector<Spawn>& spawns = game.state.world.spawns;
    ASSERT_GE(spawns.size(), 2u);
    for (std::uint64_t slot = 0; slot < spawns.size(); ++slot) game.put_player(slot).move.origin = spawns[slot].origin;

    const GameRules rules = game_rules_from_cvars(game.state.cvars.rules, game.console);
    std::size_t pairs_in_sight = 0;
    std::size_t culled = 0;
    for (std::uint64_t viewer = 0; viewer < spawns.size(); ++viewer) {
        const std::vector<std::uint64_t> included = select_players(game.state, viewer, PlayerViewpoint{viewer}, rules);
        culled += spawns.size() - 1 - included.size();
        for (std::uint64_t target = 0; target < spawns.size(); ++target) {
            if (target == viewer || !can_see_player(game.state, viewer, target, game.console)) continue;
            ++pairs_in_sight;
            EXPECT_NE(std::ranges::find(included, target), included.end()) << viewer << " sees " << target;
        }
    }
    EXPECT_GT(pairs_in_sight, 0u);
    EXPECT_GT(culled, 0u);
}

}  // namespace
}  // namespace varlo
