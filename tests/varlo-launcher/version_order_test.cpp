/*
 * Checks how version names are split into numbers, compared, validated and found in a list, by
 * calling each function on literal names; the tests share no state.
 */
#include "varlo-launcher/versions/version_order.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(VersionOrder, NumbersAreTheDigitRuns) {
    EXPECT_EQ(version_numbers("0.0.4-p17"), (std::vector<std::uint64_t>{0, 0, 4, 17}));
    // Leading zeros don't count, so 007 gives 7, and letters and dots only separate.
    EXPECT_EQ(version_numbers("v007.x10"), (std::vector<std::uint64_t>{7, 10}));
    EXPECT_EQ(version_numbers("beta"), std::vector<std::uint64_t>{});
    // A run above 2^64 - 1 is left out; the runs after it still count.
    EXPECT_EQ(version_numbers("1." + std::string(23, '9')), std::vector<std::uint64_t>{1});
    // The first run is exactly 2^64 - 1 and is kept; the second is one higher and is dropped,
    // while the 3 after it stays.
    EXPECT_EQ(version_numbers("18446744073709551615.18446744073709551616.3"),
              (std::vector<std::uint64_t>{18446744073709551615u, 3}));
    // Non-ASCII digits separate.
    EXPECT_EQ(version_numbers("1\xd9\xa3"
                              "2"),
              (std::vector<std::uint64_t>{1, 2}));
}

TEST(VersionOrder, Comparisons) {
    // Both flags false means that neither name is newer, which can hold for different names: beta2
    // and 2 both give the single number 2.
    struct Case {
        std::string_view a, b;
        bool a_newer, b_newer;
    };
    // Numbers compare by value, so 10 beats 9. When one list begins with the other, the longer is
    // newer: 1.0.0 beats 1.0, and 0 beats beta, which has no numbers.
    const Case cases[] = {
        {"1.10", "1.9", true, false},
        {"1.0.0", "1.0", true, false},
        {"2", "1.9.9", true, false},
        {"beta2", "2", false, false},
        {"beta", "0", false, true},
        {"0.0.4-p17", "0.0.4-p17", false, false},
        {"0.0.5-p18", "0.0.4-p17", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(version_is_newer(c.a, c.b), c.a_newer) << c.a << " / " << c.b;
        EXPECT_EQ(version_is_newer(c.b, c.a), c.b_newer) << c.b << " / " << c.a;
    }
}

TEST(VersionOrder, NameRule) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The length limit is 40. A dot or a hyphen can't come first, though a dot may come last, and
    // two dots in a row are refused.
    const Case cases[] = {
        {std::string(40, '1'), true},
        {std::string(41, '1'), false},
        {"", false},
        {"0.0.4-p17", true},
        {"1..2", false},
        {"a/b", false},
        {"a b", false},
        {"a_b", false},
        {".", false},
        {".x", false},
        {"-x", false},
        {"x.", true},
        {"Beta-2", true},
        {"\xc3\xa9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_version_name(c.name), c.valid) << c.name;
}

TEST(VersionOrder, NameInListIsExact) {
    const std::vector<std::string> names{"0.0.3", "0.0.4-p17"};
    EXPECT_TRUE(name_in_list(names, "0.0.4-p17"));
    EXPECT_FALSE(name_in_list(names, "0.0.4-P17"));
    EXPECT_FALSE(name_in_list(names, "0.0.4"));
    EXPECT_FALSE(name_in_list({}, "0.0.3"));
}

}  // namespace
}  // namespace varlo
