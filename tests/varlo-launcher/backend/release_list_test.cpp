// The release list as the backend sends it: both element forms, the exact
// keys, the whole-number size, and any fault refusing the whole list.

#include "varlo-launcher/backend/release_list.hpp"

#include <string>

#include <gtest/gtest.h>

namespace varlo {
namespace {

// Gives a successful read a text of its own, so a list accepted by mistake shows up as a mismatch
// instead of an access to a missing error. Comparing against "(read)" with EXPECT_NE asks for a
// refusal without fixing its wording.
std::string failure_of(const Result<std::vector<Release>>& result) {
    return result ? std::string("(read)") : result.error();
}

// The second object has its keys in another order, an unknown key with nested values and
// "Version", which counts as unknown because keys match by case; its number 1 is therefore no type
// error. 18446744073709551615 is the largest u64 and must survive exactly, without a detour
// through a double.
TEST(ReleaseList, ReadsObjectsAndThreeElementArraysInTheBackendsOrder) {
    Result<std::vector<Release>> list = read_release_list(
        " [{\"version\":\"0.0.5\",\"bytes\":12,\"sha256\":\"AB\"},"
        "{\"sha256\":\"cd\",\"Version\":1,\"extra\":{\"a\":[1,{\"b\":null}]},\"bytes\":18446744073709551615,"
        "\"version\":\"0.0.4\"},"
        "[\"v\",1,\"s\"]]\n");
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(*list, (std::vector<Release>{{"0.0.5", 12, "AB"}, {"0.0.4", 18446744073709551615u, "cd"}, {"v", 1, "s"}}));
    Result<std::vector<Release>> empty = read_release_list("[]");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->empty());
    // Strings are taken unescaped, never trimmed or changed in case.
    Result<std::vector<Release>> escaped = read_release_list(R"([[" 0.0.5\u0041 ",0,"a\"b"]])");
    ASSERT_TRUE(escaped) << escaped.error();
    EXPECT_EQ((*escaped)[0], (Release{" 0.0.5A ", 0, "a\"b"}));
}

TEST(ReleaseList, AnyFaultRefusesTheWholeList) {
    struct Case {
        std::string bytes;  // the "bytes" value of the second of two elements
        std::string failure;
    };
    // The spelling counts as well as the value: "-0" and "1e3" are whole numbers but are refused,
    // one for its sign and the other for its exponent. 18446744073709551616 is one past the u64
    // maximum and is reported as a floating point number.
    const Case cases[] = {
        {"1.5", "invalid type: floating point 1.5, expected u64"},
        {"-1", "invalid value: integer -1, expected u64"},
        {"-0", "invalid value: integer 0, expected u64"},
        {"\"12\"", "invalid type: string \"12\", expected u64"},
        {"1e3", "invalid type: floating point 1000, expected u64"},
        {"18446744073709551616", "invalid type: floating point 1.8446744073709552e+19, expected u64"},
        {"null", "invalid type: null, expected u64"},
    };
    for (const Case& c : cases) {
        // The first element is valid, so a reader that kept the good elements and skipped the bad
        // one would return a list and fail here.
        const std::string body = R"([{"version":"a","bytes":1,"sha256":"s"},{"version":"b","bytes":)" + c.bytes +
                                 R"(,"sha256":"s"}])";
        EXPECT_EQ(failure_of(read_release_list(body)), c.failure) << c.bytes;
    }
    EXPECT_EQ(failure_of(read_release_list(R"([["v",1]])")), "invalid length 2, expected struct Release with 3 elements");
    EXPECT_EQ(failure_of(read_release_list(R"([["v",1,"s","t"]])")),
              "invalid length: more than 3 elements, expected struct Release with 3 elements");
    EXPECT_EQ(failure_of(read_release_list(R"([{"version":"a","version":"b","bytes":1,"sha256":"s"}])")),
              "duplicate field `version`");
    EXPECT_EQ(failure_of(read_release_list(R"([{"version":"a","bytes":1}])")), "missing field `sha256`");
    // "Version" is skipped as an unknown key, so the fault reported is the missing "version" and
    // not a misspelt one.
    EXPECT_EQ(failure_of(read_release_list(R"([{"Version":"a","bytes":1,"sha256":"s"}])")),
              "missing field `version`");
    EXPECT_EQ(failure_of(read_release_list(R"({"version":"a","bytes":1,"sha256":"s"})")),
              "invalid type: an object, expected a sequence");
    EXPECT_EQ(failure_of(read_release_list(R"(["0.0.5"])")), "invalid type: string \"0.0.5\", expected struct Release");
    // Anything but white space after the closing bracket is a fault, even a second valid list, and
    // empty input is not an empty list.
    EXPECT_NE(failure_of(read_release_list("[] x")), "(read)");
    EXPECT_NE(failure_of(read_release_list("[][]")), "(read)");
    EXPECT_NE(failure_of(read_release_list("")), "(read)");
}

}  // namespace
}  // namespace varlo
