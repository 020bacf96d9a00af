#include "varlo-launcher/server_app/server_info.hpp"

#include <gtest/gtest.h>

namespace varlo {
namespace {

struct ParseCase {
    std::string_view text;
    ServerInfo expected;
};

class ParseServerInfo : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseServerInfo, GivesTheListedLines) {
    EXPECT_EQ(parse_server_info(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseServerInfo,
    ::testing::Values(
        // The name is lowered; default and help keep their case.
        ParseCase{"cvar \"SV_HOSTNAME\" \"X\" \"Help Text\"\n", {{{"sv_hostname", "X", "Help Text"}}, {}, {}}},
        // Three words are not enough; a fifth is dropped.
        ParseCase{"cvar \"a\" \"1\"\ncvar \"b\" \"2\" \"h\" \"extra\"\n", {{{"b", "2", "h"}}, {}, {}}},
        ParseCase{"cvar \"a\" \"\" \"h\"\n", {{{"a", "", "h"}}, {}, {}}},
        // A mode alone has no pairs; an unpaired last word is dropped; pair
        // names are lowered, the mode's name is not.
        ParseCase{"cvar a 1 h\nmode \"Duel\"\nmode \"m\" \"G_X\" \"1\" \"c\"\n",
                  {{{"a", "1", "h"}}, {{"Duel", {}}, {"m", {{"g_x", "1"}}}}, {}}},
        // Unquoted and quoted maps count; two names do not.
        ParseCase{"cvar a 1 h\nmap square\nmap \"x y\"\nmap a b\n", {{{"a", "1", "h"}}, {}, {"square", "x y"}}},
        // The first word's case counts.
        ParseCase{"CVAR a 1 h\nMode m\nMAP m\ncvar b 2 h\n", {{{"b", "2", "h"}}, {}, {}}},
        // In quotes ';' and '//' belong to the word; outside they end the
        // command or the line.
        ParseCase{"cvar a 1 \"x; y // z\"\n", {{{"a", "1", "x; y // z"}}, {}, {}}},
        ParseCase{"cvar a 1 x; y z w v\ncvar b 2 h // c d\ncvar c 3 // h\n",
                  {{{"a", "1", "x"}, {"b", "2", "h"}}, {}, {}}},
        // The order of the lines stays, sorted or not, duplicates too.
        ParseCase{"cvar z 1 h\nmap m2\ncvar a 2 h\ncvar z 3 h\nmap m1\n",
                  {{{"z", "1", "h"}, {"a", "2", "h"}, {"z", "3", "h"}}, {}, {"m2", "m1"}}},
        ParseCase{"banner line\nmode m\nmap x\n", {{}, {{"m", {}}}, {"x"}}}));

TEST(FindListedCvar, TakesTheFirstOfAName) {
    const ServerInfo info = parse_server_info("cvar a 1 h\ncvar a 2 h\n");
    ASSERT_NE(find_listed_cvar(info, "a"), nullptr);
    EXPECT_EQ(find_listed_cvar(info, "a")->default_value, "1");
    EXPECT_EQ(find_listed_cvar(info, "A"), nullptr);
}

}  // namespace
}  // namespace varlo
