#include "world/map_error.hpp"

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(MapErrorText, ReadsAsTheUserSeesIt) {
    EXPECT_EQ(map_error_text({MapError::TooLarge{}}),
              "map is too large (its brushes reach beyond 65536 units from the origin)");
}

}  // namespace
}  // namespace varlo
