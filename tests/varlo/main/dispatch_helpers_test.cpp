// The dispatch helpers: a command word without its leading signs, and a
// version text only when it is not this build's own.

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "varlo/binds/binds.hpp"
#include "varlo/online/dispatch_helpers.hpp"

namespace varlo {
namespace {

TEST(StripSignPrefix, DropsEveryLeadingSignOnly) {
    struct Case {
        std::string_view text;
        std::string_view stripped;
    };
    const Case cases[] = {
        {"+forward", "forward"},
        {"-attack2", "attack2"},
        {"+-+god", "god"},
        {"forward", "forward"},
        {"a+b-", "a+b-"},
        {"++", ""},
        {"", ""},
        {" +x", " +x"},
    };
    for (const Case& c : cases) EXPECT_EQ(strip_sign_prefix(c.text), c.stripped) << c.text;
}

TEST(NewerVersion, OnlyAnotherBuildsTag) {
    EXPECT_EQ(newer_version(std::nullopt), std::nullopt);
    EXPECT_EQ(newer_version(std::string(version_tag)), std::nullopt);
    EXPECT_EQ(newer_version(std::string("0.0.4-p17")), std::nullopt);
    EXPECT_EQ(newer_version(std::string("0.0.4")), "0.0.4");
    EXPECT_EQ(newer_version(std::string("0.0.5-p18")), "0.0.5-p18");
    EXPECT_EQ(newer_version(std::string("")), "");
}

}  // namespace
}  // namespace varlo
