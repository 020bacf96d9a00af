#include "world/map_error.hpp"

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(MapErrorText, ReadsAsTheUserSeesIt) {
    EXPECT_EQ(map_error_text({MapError::NoHeader{}}), "not a quake 3 map (no IBSP header)");
    EXPECT_EQ(map_error_text({MapError::UnsupportedVersion{45}}), "unsupported map version 45 (46 and 47 work)");
    EXPECT_EQ(map_error_text({MapError::UnsupportedVersion{-3}}), "unsupported map version -3 (46 and 47 work)");
    EXPECT_EQ(map_error_text({MapError::PastEnd{"shaders"}}), "map file is damaged (shaders goes past the end)");
    EXPECT_EQ(map_error_text({MapError::TooLarge{}}),
              "map is too large (its brushes reach beyond 65536 units from the origin)");
}

}  // namespace
}  // namespace varlo
