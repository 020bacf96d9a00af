/*
 * Feeds next_int_argument one text at a time through a cursor and checks three results together:
 * the value, the error flag and how far the cursor moved. The table covers both ends of the 32-bit
 * range, one step past each, and texts that are not wholly a number. A separate case starts with
 * the cursor already at the end of its list.
 */
#include "platform/int_argument.hpp"

#include <limits>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

struct IntArgumentCase {
    const char* argument;
    // None means the text must be refused; the test derives the expected error flag from it.
    std::optional<std::int32_t> value;
};

void PrintTo(const IntArgumentCase& c, std::ostream* out) { *out << '"' << c.argument << '"'; }

class IntArgument : public testing::TestWithParam<IntArgumentCase> {};

TEST_P(IntArgument, IsReadOrFlagged) {
    // With a second argument present, a cursor at 1 shows that exactly one was taken.
    const std::vector<std::string> arguments{GetParam().argument, "next"};
    ArgumentCursor cursor{arguments};
    bool error = false;
    EXPECT_EQ(next_int_argument(cursor, error), GetParam().value);
    EXPECT_EQ(error, !GetParam().value.has_value());
    EXPECT_EQ(cursor.next, 1u) << "the argument is consumed either way";
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntArgument,
    testing::Values(IntArgumentCase{"42", 42}, IntArgumentCase{"+7", 7}, IntArgumentCase{"-0", 0},
                    IntArgumentCase{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                    IntArgumentCase{"2147483647", std::numeric_limits<std::int32_t>::max()},
                    IntArgumentCase{"2147483648", std::nullopt}, IntArgumentCase{"-2147483649", std::nullopt},
                    IntArgumentCase{"99999999999999999999", std::nullopt}, IntArgumentCase{"4x", std::nullopt},
                    IntArgumentCase{"", std::nullopt}, IntArgumentCase{"+", std::nullopt},
                    IntArgumentCase{"-", std::nullopt}, IntArgumentCase{" 5", std::nullopt},
                    IntArgumentCase{"5 ", std::nullopt}, IntArgumentCase{"+-5", std::nullopt}));

TEST(IntArgument, NoneLeftGivesNoneWithoutTheFlag) {
    const std::vector<std::string> arguments{"1"};
    // Starting at 1, the length of the list, leaves nothing to read.
    ArgumentCursor cursor{arguments, 1};
    bool error = false;
    EXPECT_EQ(next_int_argument(cursor, error), std::nullopt);
    EXPECT_FALSE(error);
    error = true;
    EXPECT_EQ(next_int_argument(cursor, error), std::nullopt);
    EXPECT_TRUE(error) << "an earlier error stays";
}

}  // namespace
}  // namespace varlo
