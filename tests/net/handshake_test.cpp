#include "net/handshake.hpp"

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "tests/net/test_bytes.hpp"

namespace varlo {
namespace {

using test::bytes_of;

std::string text_of(const std::vector<uint8_t>& datagram) { return {datagram.begin(), datagram.end()}; }

std::vector<uint8_t> datagram_of(std::string_view text) { return connectionless_packet(text); }

Key32 counting_key() {
    Key32 key;
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
    return key;
}

const std::string counting_hex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST(PacketKinds, ComeFromTheFirstByte) {
    EXPECT_EQ(packet_kind_of(std::vector<uint8_t>{}), std::nullopt);
    EXPECT_EQ(packet_kind_of(std::vector<uint8_t>{0}), PacketKind::Connectionless);
    EXPECT_EQ(packet_kind_of(std::vector<uint8_t>{1, 2, 3}), PacketKind::Data);
    EXPECT_EQ(packet_kind_of(std::vector<uint8_t>{2}), std::nullopt);
    EXPECT_EQ(packet_kind_of(std::vector<uint8_t>{255, 0}), std::nullopt);
}

TEST(HandshakeMessages, ConnectionlessIsByteZeroThenTheText) {
    EXPECT_EQ(connectionless_packet("getinfo 7"), (std::vector<uint8_t>{0, 'g', 'e', 't', 'i', 'n', 'f', 'o', ' ', '7'}));
    EXPECT_EQ(connectionless_packet(""), std::vector<uint8_t>{0});
    EXPECT_EQ(text_of(connectionless_packet("na\xc3\xafve")), std::string("\0na\xc3\xafve", 7));
}

TEST(HandshakeMessages, GetchallengeIsPaddedToExactly100Bytes) {
    std::vector<uint8_t> expected{0};
    for (char c : std::string("getchallenge")) expected.push_back(static_cast<uint8_t>(c));
    expected.insert(expected.end(), 87, ' ');
    EXPECT_EQ(getchallenge_packet(), expected);
    EXPECT_EQ(getchallenge_packet().size(), 100u);
}

TEST(HandshakeMessages, ServerAnswersHaveOneSpaceBetweenWords) {
    EXPECT_EQ(text_of(challenge_packet(42, counting_key())), std::string("\0challenge 42 ", 14) + counting_hex);
    EXPECT_EQ(text_of(challenge_packet(4294967295u, Key32{})),
              std::string("\0challenge 4294967295 ", 22) + std::string(64, '0'));
    EXPECT_EQ(text_of(connected_packet(3)), std::string("\0connected 3", 12));
    EXPECT_EQ(text_of(connected_packet(0)), std::string("\0connected 0", 12));
}

TEST(HandshakeMessages, ChallengeAnswerIsAtMost86Bytes) {
    Key32 key;
    key.fill(0xff);
    EXPECT_EQ(challenge_packet(4294967295u, key).size(), 86u);
}

struct RejectCase {
    RejectReason reason;
    const char* text;
};

void PrintTo(const RejectCase& c, std::ostream* out) { *out << c.text; }

class RejectTexts : public testing::TestWithParam<RejectCase> {};

TEST_P(RejectTexts, AreTheFullTexts) {
    EXPECT_EQ(reject_text(GetParam().reason, version_tag), GetParam().text);
    EXPECT_EQ(reject_packet(GetParam().reason, version_tag), datagram_of(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RejectTexts,
    testing::Values(RejectCase{RejectReason::NoChallenge, "reject no challenge, ask for one first"},
                    RejectCase{RejectReason::WrongChallenge, "reject wrong challenge"},
                    RejectCase{RejectReason::WrongVersion, "reject server runs version 0.0.4-p17"},
                    RejectCase{RejectReason::BadEncryptionKey, "reject bad encryption key"},
                    RejectCase{RejectReason::ServerFull, "reject server is full"}));

TEST(HandshakeMessages, ConnectFollowsItsTemplate) {
    ConnectRequest request{42, std::string(version_tag), counting_key(), std::nullopt, "big bob"};
    EXPECT_EQ(connect_text(request), "connect 42 0.0.4-p17 " + counting_hex + " - big bob");
    EXPECT_EQ(connect_packet(request), datagram_of("connect 42 0.0.4-p17 " + counting_hex + " - big bob"));
    request.ticket = "01ab";
    EXPECT_EQ(connect_text(request), "connect 42 0.0.4-p17 " + counting_hex + " 01ab big bob");
}

TEST(HandshakeMessages, ConnectWithAnEmptyNameHasNoFifthWord) {
    ConnectRequest request{7, std::string(version_tag), counting_key(), std::nullopt, ""};
    std::vector<uint8_t> datagram = connect_packet(request);
    EXPECT_EQ(text_of(datagram), std::string("\0connect 7 0.0.4-p17 ", 21) + counting_hex + " - ");
    EXPECT_EQ(connectionless_words(datagram),
              (std::vector<std::string>{"connect", "7", "0.0.4-p17", counting_hex, "-"}));
}

struct WordsCase {
    const char* name;
    std::string text;
    std::vector<std::string> words;
};

void PrintTo(const WordsCase& c, std::ostream* out) { *out << c.name; }

class ConnectionlessWords : public testing::TestWithParam<WordsCase> {};

TEST_P(ConnectionlessWords, SplitAtRunsOfWhiteSpace) {
    EXPECT_EQ(connectionless_words(datagram_of(GetParam().text)), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionlessWords,
    testing::Values(
        WordsCase{"single", "getchallenge", {"getchallenge"}},
        WordsCase{"padding_ignored", "getchallenge" + std::string(87, ' '), {"getchallenge"}},
        WordsCase{"runs_of_spaces_and_tabs", "  reject \t server  \t\t is\r\nfull ", {"reject", "server", "is", "full"}},
        WordsCase{"vertical_tab_and_form_feed", "a\vb\fc", {"a", "b", "c"}},
        WordsCase{"next_line", "a\xc2\x85" "b", {"a", "b"}},
        WordsCase{"no_break_space", "a\xc2\xa0" "b", {"a", "b"}},
        WordsCase{"ogham_space", "a\xe1\x9a\x80" "b", {"a", "b"}},
        WordsCase{"en_quad_to_hair_space", "a\xe2\x80\x80" "b\xe2\x80\x8a" "c", {"a", "b", "c"}},
        WordsCase{"line_and_paragraph_separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", {"a", "b", "c"}},
        WordsCase{"narrow_and_math_spaces", "a\xe2\x80\xaf" "b\xe2\x81\x9f" "c", {"a", "b", "c"}},
        WordsCase{"ideographic_space", "a\xe3\x80\x80" "b", {"a", "b"}},
        WordsCase{"zero_width_space_joins", "a\xe2\x80\x8b" "b", {"a\xe2\x80\x8b" "b"}},
        WordsCase{"invalid_byte_becomes_replacement", "a\xff" "b c", {"a\xef\xbf\xbd" "b", "c"}},
        WordsCase{"empty", "", {}},
        WordsCase{"only_white_space", " \t\n", {}}),
    [](const testing::TestParamInfo<WordsCase>& item) { return std::string(item.param.name); });

TEST(ConnectionlessWords, AnEmptyDatagramHasNoWords) {
    EXPECT_TRUE(connectionless_words(std::vector<uint8_t>{}).empty());
}

struct NumberCase {
    const char* text;
    std::optional<uint64_t> u32;
    std::optional<uint64_t> u64;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << "'" << c.text << "'"; }

class NumberWords : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberWords, ReadDigitsWithAnOptionalPlus) {
    const NumberCase& c = GetParam();
    std::optional<uint32_t> u32 = read_u32_word(c.text);
    EXPECT_EQ(u32.has_value(), c.u32.has_value());
    if (u32 && c.u32) {
        EXPECT_EQ(*u32, *c.u32);
    }
    EXPECT_EQ(read_u64_word(c.text), c.u64);
}

constexpr uint64_t u32_max = std::numeric_limits<uint32_t>::max();
constexpr uint64_t u64_max = std::numeric_limits<uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, NumberWords,
    testing::Values(NumberCase{"42", 42, 42}, NumberCase{"+42", 42, 42}, NumberCase{"0", 0, 0},
                    NumberCase{"007", 7, 7}, NumberCase{"4294967295", u32_max, u32_max},
                    NumberCase{"4294967296", std::nullopt, 4294967296u},
                    NumberCase{"18446744073709551615", std::nullopt, u64_max},
                    NumberCase{"18446744073709551616", std::nullopt, std::nullopt},
                    NumberCase{"99999999999999999999999", std::nullopt, std::nullopt},
                    NumberCase{"-1", std::nullopt, std::nullopt}, NumberCase{"-0", std::nullopt, std::nullopt},
                    NumberCase{"+", std::nullopt, std::nullopt}, NumberCase{"-", std::nullopt, std::nullopt},
                    NumberCase{"", std::nullopt, std::nullopt}, NumberCase{"++1", std::nullopt, std::nullopt},
                    NumberCase{"+-1", std::nullopt, std::nullopt}, NumberCase{"1a", std::nullopt, std::nullopt},
                    NumberCase{"0x10", std::nullopt, std::nullopt}, NumberCase{"1.0", std::nullopt, std::nullopt},
                    NumberCase{"\xef\xbc\x91", std::nullopt, std::nullopt}));

struct NameCase {
    const char* name;
    std::string given;
    std::string sent;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class PlayerNames : public testing::TestWithParam<NameCase> {};

TEST_P(PlayerNames, AreCleanedBeforeSending) { EXPECT_EQ(clean_player_name(GetParam().given), GetParam().sent); }

std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlayerNames,
    testing::Values(NameCase{"tab_removed", "a\tb", "ab"},
                    NameCase{"forty_letters_cut_to_32", std::string(40, 'x'), std::string(32, 'x')},
                    NameCase{"accented_letter_counts_once", repeated("\xc3\xa9", 40), repeated("\xc3\xa9", 32)},
                    NameCase{"delete_and_c1_controls_removed", "a\x7f" "b\xc2\x80" "c\xc2\x85" "d\xc2\x9f" "e",
                             "abcde"},
                    NameCase{"no_break_space_kept", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
                    NameCase{"spaces_kept", "  big  bob ", "  big  bob "},
                    NameCase{"controls_do_not_count", std::string(10, '\n') + std::string(32, 'y') + "z",
                             std::string(32, 'y')},
                    NameCase{"invalid_byte_becomes_replacement", "a\xff", "a\xef\xbf\xbd"},
                    NameCase{"only_controls_gives_empty", "\x01\x02\x1f", ""},
                    NameCase{"empty", "", ""}),
    [](const testing::TestParamInfo<NameCase>& item) { return std::string(item.param.name); });

TEST(Tickets, AreKeptOnlyWhenAllHexDigits) {
    EXPECT_EQ(keep_ticket(std::nullopt), std::nullopt);
    EXPECT_EQ(keep_ticket(""), std::nullopt);
    EXPECT_EQ(keep_ticket("0123456789abcdefABCDEF"), "0123456789abcdefABCDEF");
    EXPECT_EQ(keep_ticket("ab-cd"), std::nullopt);
    EXPECT_EQ(keep_ticket("ab cd"), std::nullopt);
    EXPECT_EQ(keep_ticket("-"), std::nullopt);
    EXPECT_EQ(keep_ticket("abg"), std::nullopt);
}

TEST(HandshakeTexts, AreTheClientsReasons) {
    EXPECT_EQ(no_response_reason, "no response from the server");
    EXPECT_EQ(bad_server_key_reason, "the server sent a bad encryption key");
    EXPECT_EQ(server_refused_reason("server is full"), "server refused: server is full");
    EXPECT_EQ(server_refused_reason(""), "server refused: ");
}

}  // namespace
}  // namespace varlo
