/*
 * Checks that the eye sits straight above or below the player's origin, at a height set by stance,
 * and that eye_position agrees with eye_height.
 */
#include "game/eye.hpp"

#include <gtest/gtest.h>

namespace varlo {
namespace {

struct EyeCase {
    const char* name;
    bool crouched;
    bool locked;
    float height;
};

void PrintTo(const EyeCase& c, std::ostream* out) { *out << c.name; }

class Eye : public ::testing::TestWithParam<EyeCase> {};

TEST_P(Eye, SitsAboveTheOriginByStance) {
    MoveState state;
    state.origin = {10, -20, 30};
    state.crouched = GetParam().crouched;
    state.locked = GetParam().locked;
    EXPECT_EQ(eye_height(state), GetParam().height);
    EXPECT_EQ(eye_position(state), (Vec3{10, -20, 30 + GetParam().height}));
}

// Locked wins over crouched: both locked rows expect -16, below the origin. With the origin at z
// 30, a standing eye is at 56 and a locked one at 14.
INSTANTIATE_TEST_SUITE_P(Stances, Eye,
                         ::testing::Values(EyeCase{"standing", false, false, 26}, EyeCase{"crouched", true, false, 12},
                                           EyeCase{"locked", false, true, -16},
                                           EyeCase{"locked_crouched", true, true, -16}),
                         [](const ::testing::TestParamInfo<EyeCase>& item) { return std::string(item.param.name); });

}  // namespace
}  // namespace varlo
