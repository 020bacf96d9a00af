// Colour texts of the cvars: six hex digits after any '#', anything else no
// colour.

#include <gtest/gtest.h>

#include "common/hex_colour.hpp"

namespace varlo {
namespace {

TEST(HexColour, SixDigitsAfterAnyHashes) {
    using Colour = std::optional<std::array<float, 3>>;
    const struct {
        const char* text;
        Colour colour;
    } cases[] = {
        {"ff3030", Colour{{1, 48.0f / 255, 48.0f / 255}}},
        {"#00FF80", Colour{{0, 1, 128.0f / 255}}},
        {"###aBcDeF", Colour{{171.0f / 255, 205.0f / 255, 239.0f / 255}}},
        {"000000", Colour{{0, 0, 0}}},
        {"word", std::nullopt},
        {"ff303", std::nullopt},
        {"ff30300", std::nullopt},
        {" ff3030", Colour{{1, 48.0f / 255, 48.0f / 255}}},
        {"ff30g0", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"+f3030", Colour{{15.0f / 255, 48.0f / 255, 48.0f / 255}}},
        {"-f3030", std::nullopt},
        {"0x", std::nullopt},
        {"0x#ff8000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hex_colour(c.text), c.colour) << c.text;
}

TEST(HexColour, BlanksHashesAndRepeatedHexPrefixesAreCutAway) {
    const std::array<float, 3> orange{1, 128.0f / 255, 0};
    for (const char* text : {"#ff8000", "0xff8000", " ff8000 ", "##0x0xff8000", "\tFF8000\n"}) {
        EXPECT_EQ(parse_hex_colour(text), orange) << text;
    }
    EXPECT_NEAR((*parse_hex_colour("ff8000"))[1], 0.502f, 0.0005f);
    for (const char* text : {"ff800", "ff80000", "0x0x", "# ff8000"}) EXPECT_EQ(parse_hex_colour(text), std::nullopt) << text;
}

}  // namespace
}  // namespace varlo
