// Culling by the visibility rows of a real duel map from the fetched free game
// data (see tests/support/test_data.hpp); skipped when the data was not
// fetched.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "common/game_files.hpp"
#include "tests/support/game_data_map.hpp"
#include "tests/support/test_data.hpp"
#include "world/bsp.hpp"
#include "world/pvs.hpp"

namespace varlo {
namespace {

constexpr const char* map_pk3 = "pak6-patch088.pk3";

const Vec3 box_mins{-15, -15, -24};
const Vec3 box_maxs{15, 15, 32};
const Vec3 eye_offset{0, 0, 26};

std::optional<World> load_duel_map() {
    const std::optional<std::vector<std::uint8_t>> bytes = testing::game_data_map_bytes(map_pk3, "pul1duel-oa");
    if (!bytes) return std::nullopt;
    std::expected<World, MapError> world = load_bsp("pul1duel-oa", *bytes);
    if (!world) return std::nullopt;
    return std::move(*world);
}

class RealMapPvs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world_ = new std::optional<World>(load_duel_map()); }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }
    void SetUp() override {
        if (!testing::game_pk3(map_pk3)) GTEST_SKIP() << testing::missing_game_data(map_pk3);
        ASSERT_TRUE(world_->has_value());
        ASSERT_TRUE((*world_)->tree.has_value());
        ASSERT_FALSE((*world_)->tree->visibility_rows.empty());
        ASSERT_GE((*world_)->spawns.size(), 2u);
    }
    const World& world() const { return **world_; }

    static std::optional<World>* world_;
};

std::optional<World>* RealMapPvs::world_ = nullptr;

TEST_F(RealMapPvs, EverySpawnSeesItsOwnBox) {
    for (const Spawn& spawn : world().spawns) {
        EXPECT_TRUE(box_in_pvs(world(), spawn.origin + eye_offset, spawn.origin + box_mins, spawn.origin + box_maxs))
            << spawn.origin.x << " " << spawn.origin.y << " " << spawn.origin.z;
    }
}

// The rows may only rule out what no sight line reaches: a clear line from
// one eye to another spawn's eye means that spawn's box is in the set. And
// some spawns of a duel map are out of each other's set.
TEST_F(RealMapPvs, SpawnPairsInSightAreNeverCulledAndSomeOthersAre) {
    std::size_t in_sight = 0;
    std::size_t culled = 0;
    for (const Spawn& from : world().spawns) {
        for (const Spawn& to : world().spawns) {
            const Vec3 eye = from.origin + eye_offset;
            const bool visible = box_in_pvs(world(), eye, to.origin + box_mins, to.origin + box_maxs);
            const bool clear = world().trace(eye, to.origin + eye_offset, Vec3{}, Vec3{}).fraction == 1.0f;
            if (clear) {
                ++in_sight;
                EXPECT_TRUE(visible) << from.origin.x << " " << from.origin.y << " -> " << to.origin.x << " "
                                     << to.origin.y;
            }
            culled += visible ? 0 : 1;
        }
    }
    EXPECT_GT(in_sight, world().spawns.size());  // more pairs than each spawn with itself
    EXPECT_GT(culled, 0u);
}

TEST_F(RealMapPvs, AnEyeOutsideTheMapSeesEverythingAndABoxOutsideIsCulled) {
    const Vec3 far_away{100000, 100000, 100000};
    const Spawn& spawn = world().spawns[0];
    EXPECT_TRUE(box_in_pvs(world(), far_away, spawn.origin + box_mins, spawn.origin + box_maxs));
    EXPECT_FALSE(box_in_pvs(world(), spawn.origin + eye_offset, far_away + box_mins, far_away + box_maxs));
}

}  // namespace
}  // namespace varlo
