#include "server/sim/visibility.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.hpp"
#include "server/sim/game_time.hpp"
#include "world/brush.hpp"

namespace varlo {
namespace {

World world_of(std::vector<Brush> brushes) { return *World::build("sight", std::move(brushes), {}, {}, {}, {}); }

// The viewer's eye is at (0, 0, 26), the target stands 200 units along +x.
// Halfway, at x = 100, the ray to the ring point at angle a passes y = 6.75
// sin a, and a standing target's four levels pass z = 4.5, 11.5, 18.5 and
// 25.5 (crouched: 3.5, 8.5, 13.5, 18.5). A pillar at y >= 6 meets only the
// rays at 72, 90 and 108 degrees, one on each of levels 0, 1 and 2; its top
// and bottom choose how many of them it blocks.
struct PillarCase {
    const char* name;
    std::optional<std::pair<float, float>> pillar_z;  // bottom and top; none: open view
    bool crouched;
    bool visible;
};

void PrintTo(const PillarCase& c, std::ostream* out) { *out << c.name; }

class SightPastAPillar : public ::testing::TestWithParam<PillarCase> {};

TEST_P(SightPastAPillar, AllowsAtMostTwoBlockedRays) {
    const PillarCase& c = GetParam();
    GameFixture game;
    std::vector<Brush> brushes;
    if (c.pillar_z) brushes.push_back(Brush::from_box({99, 6, c.pillar_z->first}, {101, 40, c.pillar_z->second}));
    game.state.world = world_of(std::move(brushes));
    game.put_player(0).move.origin = {0, 0, 0};
    Player& target = game.put_player(1);
    target.move.origin = {200, 0, 0};
    target.move.crouched = c.crouched;
    EXPECT_EQ(can_see_player(game.state, 0, 1, game.console), c.visible);
}

INSTANTIATE_TEST_SUITE_P(
    Rays, SightPastAPillar,
    ::testing::Values(PillarCase{"open_view", std::nullopt, false, true},
                      PillarCase{"one_blocked", std::pair{-100.0f, 8.0f}, false, true},
                      PillarCase{"two_blocked", std::pair{-100.0f, 15.0f}, false, true},
                      PillarCase{"three_blocked", std::pair{-100.0f, 22.0f}, false, false},
                      PillarCase{"two_blocked_higher_up", std::pair{8.0f, 22.0f}, false, true},
                      // The top level has no ray that far out.
                      PillarCase{"two_blocked_up_to_the_top", std::pair{8.0f, 100.0f}, false, true},
                      PillarCase{"three_blocked_by_a_tall_pillar", std::pair{-100.0f, 100.0f}, false, false},
                      // The crouched body is lower: the same pillar covers a third level.
                      PillarCase{"crouched_three_blocked", std::pair{-100.0f, 15.0f}, true, false},
                      PillarCase{"crouched_two_blocked", std::pair{-100.0f, 10.0f}, true, true}),
    [](const ::testing::TestParamInfo<PillarCase>& item) { return std::string(item.param.name); });

// The eye is 26 above the origin; the target stands level with it.
class SightRange : public ::testing::Test {
protected:
    void SetUp() override {
        game.state.world = world_of({});
        game.put_player(0).move.origin = {0, 0, -26};
        game.put_player(1);
    }
    bool sees_target_at(float x) {
        game.at(1).move.origin = {x, 0, 0};
        return can_see_player(game.state, 0, 1, game.console);
    }
    GameFixture game;
};

TEST_F(SightRange, EndsAtTheLightningGunRangeFromTheEye) {
    EXPECT_TRUE(sees_target_at(768));
    EXPECT_FALSE(sees_target_at(768.5f));
    EXPECT_FALSE(sees_target_at(-5000));
    game.set("g_range_lg", "1000");
    EXPECT_TRUE(sees_target_at(768.5f));
    EXPECT_TRUE(sees_target_at(-1000));
    EXPECT_FALSE(sees_target_at(-1000.5f));
}

TEST_F(SightRange, NeedsTwoLivingPlayers) {
    EXPECT_TRUE(sees_target_at(100));
    EXPECT_FALSE(can_see_player(game.state, 0, 2, game.console));
    EXPECT_FALSE(can_see_player(game.state, 0, 1000, game.console));
    EXPECT_FALSE(can_see_player(game.state, 7, 1, game.console));
    game.at(1).death_time = GameTime{};
    EXPECT_FALSE(can_see_player(game.state, 0, 1, game.console));
    EXPECT_FALSE(can_see_player(game.state, 1, 0, game.console));
    game.at(1).death_time.reset();
    game.at(0).death_time = GameTime{};
    EXPECT_FALSE(can_see_player(game.state, 0, 1, game.console));
}

// A wall 10 units in front of the viewer, up to `wall_top`, with the target
// 200 units away standing on z = 0: every ray crosses the wall within about 2
// units of the eye's height, so the eye (26 standing, 12 crouched, -16
// locked) decides.
struct EyeCase {
    const char* name;
    float wall_top;
    bool crouched;
    bool locked;
    bool visible;
};

void PrintTo(const EyeCase& c, std::ostream* out) { *out << c.name; }

class SightFromTheEye : public ::testing::TestWithParam<EyeCase> {};

TEST_P(SightFromTheEye, RisesAndFallsWithTheViewersStance) {
    const EyeCase& c = GetParam();
    GameFixture game;
    game.state.world = world_of({Brush::from_box({9, -100, -100}, {11, 100, c.wall_top})});
    Player& viewer = game.put_player(0);
    viewer.move.crouched = c.crouched;
    viewer.move.locked = c.locked;
    game.put_player(1).move.origin = {200, 0, 0};
    EXPECT_EQ(can_see_player(game.state, 0, 1, game.console), c.visible);
}

INSTANTIATE_TEST_SUITE_P(
    Stances, SightFromTheEye,
    ::testing::Values(EyeCase{"standing_over_a_wall_of_20", 20, false, false, true},
                      EyeCase{"crouched_behind_a_wall_of_20", 20, true, false, false},
                      EyeCase{"crouched_over_a_wall_of_0", 0, true, false, true},
                      EyeCase{"locked_behind_a_wall_of_0", 0, false, true, false},
                      EyeCase{"locked_crouched_behind_a_wall_of_0", 0, true, true, false},
                      EyeCase{"locked_over_a_wall_of_minus_30", -30, false, true, true}),
    [](const ::testing::TestParamInfo<EyeCase>& item) { return std::string(item.param.name); });

}  // namespace
}  // namespace varlo
