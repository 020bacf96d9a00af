/*
 * Checks that launcher_beside names varlo-launcher in the folder three levels above the program's
 * path, and gives nothing when the path is too short.
 */
#include "varlo/main/launcher_check.hpp"

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(LauncherBeside, IsThreeLevelsUp) {
    EXPECT_EQ(launcher_beside("/opt/varlo/versions/0.0.4/varlo"), "/opt/varlo/varlo-launcher");
    EXPECT_EQ(launcher_beside("/versions/0.0.4/varlo"), "/varlo-launcher");
    EXPECT_EQ(launcher_beside("/0.0.4/varlo"), std::nullopt);
    EXPECT_EQ(launcher_beside("varlo"), std::nullopt);
}

}  // namespace
}  // namespace varlo
