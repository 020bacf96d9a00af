#include "world/map_error.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace varlo {
namespace {

struct ErrorTextCase {
    std::string label;
    MapError error;
    std::string text;
};

void PrintTo(const ErrorTextCase& c, std::ostream* out) { *out << c.label; }

class MapErrorText : public testing::TestWithParam<ErrorTextCase> {};

TEST_P(MapErrorText, ReadsAsTheUserSeesIt) { EXPECT_EQ(map_error_text(GetParam().error), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    AllReasons, MapErrorText,
    testing::Values(
        ErrorTextCase{"no_header", {MapError::NoHeader{}}, "not a quake 3 map (no IBSP header)"},
        ErrorTextCase{"version_45", {MapError::UnsupportedVersion{45}}, "unsupported map version 45 (46 and 47 work)"},
        ErrorTextCase{"negative_version", {MapError::UnsupportedVersion{-1}},
                      "unsupported map version -1 (46 and 47 work)"},
        ErrorTextCase{"lowest_version", {MapError::UnsupportedVersion{-2147483647 - 1}},
                      "unsupported map version -2147483648 (46 and 47 work)"},
        ErrorTextCase{"past_end_shaders", {MapError::PastEnd{"shaders"}},
                      "map file is damaged (shaders goes past the end)"},
        ErrorTextCase{"past_end_section", {MapError::PastEnd{"a section"}},
                      "map file is damaged (a section goes past the end)"},
        ErrorTextCase{"too_large", {MapError::TooLarge{}},
                      "map is too large for its file size (its brushes or curves would take too much memory)"}),
    [](const testing::TestParamInfo<ErrorTextCase>& item) { return item.param.label; });

}  // namespace
}  // namespace varlo
