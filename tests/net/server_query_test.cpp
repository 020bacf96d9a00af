#include "net/server_query.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "net/handshake.hpp"
#include "tests/net/test_bytes.hpp"

namespace varlo {
namespace {

using InfoMap = std::unordered_map<std::string, std::string>;

TEST(ServerQueries, PadGetinfoWithSpacesToSixHundredBytes) {
    std::vector<uint8_t> expected = {0, 'g', 'e', 't', 'i', 'n', 'f', 'o', ' ', '7'};
    expected.resize(600, ' ');
    EXPECT_EQ(getinfo_packet(7), expected);
    std::vector<uint8_t> largest = getinfo_packet(4294967295u);
    ASSERT_EQ(largest.size(), 600u);
    EXPECT_EQ(std::string(largest.begin() + 1, largest.begin() + 19), "getinfo 4294967295");
    EXPECT_EQ(largest[19], ' ');
    EXPECT_EQ(largest.back(), ' ');
}

TEST(ServerQueries, AnswerWithTheNumberAndTheInfoString) {
    EXPECT_EQ(info_packet(7, "hostname\\x\\map\\square"), connectionless_packet("info 7 hostname\\x\\map\\square"));
    EXPECT_EQ(info_packet(0, ""), connectionless_packet("info 0 "));
}

struct ReplyCase {
    const char* name;
    std::vector<uint8_t> datagram;
    std::optional<uint32_t> number;
    std::string info;
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class InfoReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(InfoReplies, AreReadStrictly) {
    std::optional<InfoReply> reply = read_info_reply(GetParam().datagram);
    ASSERT_EQ(reply.has_value(), GetParam().number.has_value());
    if (!reply) return;
    EXPECT_EQ(reply->query_number, *GetParam().number);
    EXPECT_EQ(reply->info_string, GetParam().info);
}

std::vector<uint8_t> with_byte(std::string_view text, std::size_t at, uint8_t byte) {
    std::vector<uint8_t> datagram = connectionless_packet(text);
    datagram[at] = byte;
    return datagram;
}

INSTANTIATE_TEST_SUITE_P(
    ServerQueries, InfoReplies,
    ::testing::Values(
        ReplyCase{"plain", info_packet(7, "a\\b"), 7, "a\\b"},
        ReplyCase{"empty_info", info_packet(9, ""), 9, ""},
        ReplyCase{"spaces_stay_in_the_info", connectionless_packet("info 3 a b\\c d "), 3, "a b\\c d "},
        ReplyCase{"largest_number", connectionless_packet("info 4294967295 x"), 4294967295u, "x"},
        ReplyCase{"number_too_large", connectionless_packet("info 4294967296 x"), std::nullopt, ""},
        ReplyCase{"no_space_after_the_number", connectionless_packet("info 7"), 7, ""},
        ReplyCase{"plus_sign", connectionless_packet("info +7 a"), 7, "a"},
        ReplyCase{"lone_plus", connectionless_packet("info + a"), std::nullopt, ""},
        ReplyCase{"minus_sign", connectionless_packet("info -7 a"), std::nullopt, ""},
        ReplyCase{"not_a_number", connectionless_packet("info x7 a"), std::nullopt, ""},
        ReplyCase{"two_spaces", connectionless_packet("info  7 a"), std::nullopt, ""},
        ReplyCase{"tab_is_not_a_space", connectionless_packet("info\t7 a"), std::nullopt, ""},
        ReplyCase{"upper_case", connectionless_packet("INFO 7 a"), std::nullopt, ""},
        ReplyCase{"other_message", connectionless_packet("infoo 7 a"), std::nullopt, ""},
        ReplyCase{"invalid_utf8", with_byte("info 7 ab", 8, 0xff), std::nullopt, ""},
        ReplyCase{"data_packet", with_byte("info 7 ab", 0, 1), std::nullopt, ""},
        ReplyCase{"empty", {}, std::nullopt, ""}),
    [](const auto& item) { return std::string(item.param.name); });

struct ParseCase {
    const char* name;
    const char* text;
    InfoMap map;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class InfoStrings : public ::testing::TestWithParam<ParseCase> {};

TEST_P(InfoStrings, ParseIntoPairs) { EXPECT_EQ(parse_info_string(GetParam().text), GetParam().map); }

INSTANTIATE_TEST_SUITE_P(
    ServerQueries, InfoStrings,
    ::testing::Values(
        ParseCase{"empty", "", {}}, ParseCase{"no_backslash", "hostname", {}},
        ParseCase{"key_with_empty_value", "key\\", {{"key", ""}}},
        ParseCase{"trailing_backslash_after_a_pair", "a\\1\\", {{"a", "1"}}},
        ParseCase{"three_pieces", "a\\1\\b", {{"a", "1"}}},
        ParseCase{"leading_backslash_shifts_the_pairs", "\\a\\1\\b\\2", {{"", "a"}, {"1", "b"}}},
        ParseCase{"repeated_key_keeps_the_later", "a\\1\\a\\2", {{"a", "2"}}},
        ParseCase{"nothing_trimmed_or_folded", " Map \\ Square ", {{" Map ", " Square "}}},
        ParseCase{"empty_pieces", "\\\\\\", {{"", ""}}},
        ParseCase{"several", "hostname\\x\\map\\square\\clients\\2",
                  {{"hostname", "x"}, {"map", "square"}, {"clients", "2"}}}),
    [](const auto& item) { return std::string(item.param.name); });

}  // namespace
}  // namespace varlo
