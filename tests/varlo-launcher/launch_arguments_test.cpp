/*
 * Pins how the launch options text is split into arguments, with a table of texts and the lists
 * they must give.
 */
#include "varlo-launcher/launch_arguments.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(LaunchArguments, SplitByCharacterRules) {
    struct Case {
        std::string options;
        std::vector<std::string> arguments;
    };
    // Quotes group and then vanish, even inside a word, and an empty pair is an empty argument. An
    // unclosed quote runs to the end, trailing blank included. A backslash escapes nothing and
    // stays.
    const Case cases[] = {
        {"-cg_fov 110 +exec mycfg", {"-cg_fov", "110", "+exec", "mycfg"}},
        {"", {}},
        {" \t\r\n ", {}},
        {"+name \"two words\"", {"+name", "two words"}},
        {"a \"\" b", {"a", "", "b"}},
        {"a\"b c\"d", {"ab cd"}},
        {"one\xc2\xa0two", {"one", "two"}},
        {"x\xe2\x80\x83y\xe3\x80\x80z", {"x", "y", "z"}},
        {"+say \"unclosed  rest ", {"+say", "unclosed  rest "}},
        {"a\\\"b c\"", {"a\\b c"}},
        {"\"\"", {""}},
        {"\xff\xfe x", {"\xff\xfe", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_launch_options(c.options), c.arguments) << c.options;
}

}  // namespace
}  // namespace varlo
