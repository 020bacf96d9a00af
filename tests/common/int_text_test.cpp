// The plain integer text of the HUD and the menus.

#include "common/int_text.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(IntText, DigitsOnlyWithAMinusForNegatives) {
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-7, "-7"},
        {42, "42"},
        {1000000, "1000000"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_int(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace varlo
