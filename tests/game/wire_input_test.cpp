/*
 * Pins the byte layout of the player input message in both directions: fixed messages are compared
 * with literal hex, short or odd byte strings show what the reader accepts, and random messages
 * must survive writing and reading. The layout is little-endian, a 15-byte header followed by 20
 * bytes for each command. Tests that probe one byte start from the zeroed commands of
 * message_promising() and overwrite a fixed offset, so a change of layout means changing those
 * offsets along with the golden strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>

#include "game/wire.hpp"
#include "tests/game/hex.hpp"

namespace varlo {
namespace {

using testing::compact_hex;
using testing::from_hex;
using testing::to_hex;

// Covers large moves of both signs. In the golden bytes 127 is 7f, -127 is 81, jump (bit 0) with
// attack (bit 2) gives 05, and 4000 is a00f0000 because the low byte goes first.
NumberedCmd knife_run() {
    NumberedCmd command;
    command.number = 1;
    command.cmd.duration_us = 4000;
    command.cmd.forward = 127;
    command.cmd.side = -127;
    command.cmd.jump = true;
    command.cmd.attack = true;
    command.cmd.weapon = 1;
    command.cmd.yaw = 90.0f;
    command.cmd.pitch = -45.5f;
    return command;
}

// Holds the last number before the 32-bit counter wraps, and a yaw of -0.0, whose sign bit must
// reach the wire as 00000080. The weapon keeps its default 0, which is written as code 06.
NumberedCmd idle_before_wrap() {
    NumberedCmd command;
    command.number = 0xFFFFFFFF;
    command.cmd.yaw = -0.0f;
    return command;
}

// Sets the five buttons at once, so the button byte must be 1f. Its number 0 comes after
// 0xFFFFFFFF, and the golden bytes keep that order rather than sorting by number.
NumberedCmd all_buttons_after_wrap() {
    NumberedCmd command;
    command.number = 0;
    command.cmd.duration_us = 200000;
    command.cmd.forward = -1;
    command.cmd.side = 1;
    command.cmd.jump = command.cmd.crouch = command.cmd.attack = command.cmd.attack2 = command.cmd.jump_press = true;
    command.cmd.yaw = 1.0f;
    command.cmd.pitch = 0.5f;
    return command;
}

struct InputGolden {
    const char* name;
    InputMessage message;
    const char* hex;
};

void PrintTo(const InputGolden& golden, std::ostream* out) { *out << golden.name; }

class InputMessageBytes : public ::testing::TestWithParam<InputGolden> {};

TEST_P(InputMessageBytes, WriteGivesTheGoldenBytes) {
    EXPECT_EQ(to_hex(write_input_message(GetParam().message)), compact_hex(GetParam().hex));
}

TEST_P(InputMessageBytes, ReadGivesTheMessageBack) {
    std::optional<InputMessage> read = read_input_message(from_hex(GetParam().hex));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, GetParam().message);
}

// The header is tag, 8-byte time, ack flag, 4-byte ack and command count. Without an ack the flag
// is 00 and the four ack bytes are still written as zero, so the commands begin at offset 15 in
// either case.
INSTANTIATE_TEST_SUITE_P(
    Golden, InputMessageBytes,
    ::testing::Values(InputGolden{"one_command_no_ack",
                                  {0, std::nullopt, {knife_run()}},
                                  "01 0000000000000000 00 00000000 01"
                                  " 01000000 a00f0000 7f 81 05 01 0000b442 000036c2"},
                      InputGolden{"ack_only", {0x0102030405060708, 77, {}}, "01 0807060504030201 01 4d000000 00"},
                      InputGolden{"two_commands_across_the_wrap",
                                  {250000, 0xFFFFFFFF, {idle_before_wrap(), all_buttons_after_wrap()}},
                                  "01 90d0030000000000 01 ffffffff 02"
                                  " ffffffff 00000000 00 00 00 06 00000080 00000000"
                                  " 00000000 400d0300 ff 01 1f 06 0000803f 0000003f"}),
    [](const auto& item) { return std::string(item.param.name); });

TEST(InputMessageWriter, OneCommandWithoutAckIs35Bytes) {
    std::vector<std::uint8_t> bytes = write_input_message({0, std::nullopt, {knife_run()}});
    EXPECT_EQ(bytes.size(), 35u);
}

// The count is one byte, so of the 300 commands the first 45 are left out: 300 - 255 = 45, which
// is 2d in hex. A count of 300 would wrap to 44 and no longer match the commands that follow.
TEST(InputMessageWriter, KeepsTheNewest255CommandsSoTheCountStaysTrue) {
    InputMessage message;
    for (std::uint32_t number = 0; number < 300; ++number) message.commands.push_back({number, {}});
    std::vector<std::uint8_t> bytes = write_input_message(message);
    ASSERT_EQ(bytes.size(), input_message_header_size + 255 * input_command_size);
    EXPECT_EQ(bytes[14], 255);
    EXPECT_EQ(to_hex(std::span(bytes).subspan(15, 4)), "2d000000");  // command 45 comes first
}

// A message of n zero commands after the 15-byte header, plus extra bytes.
std::vector<std::uint8_t> message_promising(std::uint8_t count, std::size_t command_bytes) {
    // These are 14 bytes; the count completes the header. It is set independently of the bytes
    // behind it, so a case can promise more than it carries.
    std::vector<std::uint8_t> bytes = from_hex("01 0000000000000000 00 00000000");
    bytes.push_back(count);
    bytes.resize(bytes.size() + command_bytes, 0);
    return bytes;
}

struct AcceptanceCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::size_t> commands;  // none: the message is dropped
};

void PrintTo(const AcceptanceCase& test, std::ostream* out) { *out << test.name; }

class InputMessageAcceptance : public ::testing::TestWithParam<AcceptanceCase> {};

TEST_P(InputMessageAcceptance, FollowsTheServersRules) {
    std::optional<InputMessage> read = read_input_message(GetParam().bytes);
    ASSERT_EQ(read.has_value(), GetParam().commands.has_value());
    if (read) {
        EXPECT_EQ(read->commands.size(), *GetParam().commands);
    }
}

// A message is dropped when its header is cut short, its tag is not 1, its count is above 16 or
// its bytes run out: two commands need 40, so 39 fail while 41 pass with the last byte ignored.
// The writer does not share the limit of 16.
INSTANTIATE_TEST_SUITE_P(
    Rules, InputMessageAcceptance,
    ::testing::Values(AcceptanceCase{"empty", {}, std::nullopt},
                      AcceptanceCase{"fourteen_bytes", from_hex("01 0000000000000000 00 00000000"), std::nullopt},
                      AcceptanceCase{"wrong_tag", from_hex("02 0000000000000000 00 00000000 00"), std::nullopt},
                      AcceptanceCase{"no_commands", message_promising(0, 0), 0},
                      AcceptanceCase{"sixteen_commands", message_promising(16, 16 * 20), 16},
                      AcceptanceCase{"seventeen_commands", message_promising(17, 17 * 20), std::nullopt},
                      AcceptanceCase{"two_promised_one_byte_short", message_promising(2, 39), std::nullopt},
                      AcceptanceCase{"two_promised_one_byte_over", message_promising(2, 41), 2},
                      AcceptanceCase{"one_promised_none_there", message_promising(1, 0), std::nullopt},
                      AcceptanceCase{"count_255_without_commands", message_promising(255, 0), std::nullopt}),
    [](const auto& item) { return std::string(item.param.name); });

TEST(InputMessageReader, AckOnlyMessageCarriesAckAndAntilagTime) {
    std::optional<InputMessage> read = read_input_message(from_hex("01 e803000000000000 01 4d000000 00"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ack, 77u);
    EXPECT_EQ(read->antilag_time, 1000u);
    EXPECT_TRUE(read->commands.empty());
}

// With the flag at 00 the ack word 5 is present but must not be taken.
TEST(InputMessageReader, AckFlagIsAnyNonZeroByte) {
    EXPECT_EQ(read_input_message(from_hex("01 0000000000000000 02 05000000 00"))->ack, 5u);
    EXPECT_EQ(read_input_message(from_hex("01 0000000000000000 00 05000000 00"))->ack, std::nullopt);
}

struct WeaponCodeCase {
    std::uint8_t code;
    std::uint8_t weapon;
};

void PrintTo(const WeaponCodeCase& test, std::ostream* out) { *out << "code " << int{test.code}; }

class InputWeaponCodes : public ::testing::TestWithParam<WeaponCodeCase> {};

// Weapon 0 is written as code 6, but reading does not insist on it: the codes tried here other
// than 1 come back as weapon 0 too.
TEST_P(InputWeaponCodes, OnlyCodeOneIsTheKnife) {
    std::vector<std::uint8_t> bytes = message_promising(1, 20);
    // 15 skips the header and 11 the number (4), duration (4), forward, side and buttons of the
    // first command.
    bytes[15 + 11] = GetParam().code;
    EXPECT_EQ(read_input_message(bytes)->commands.at(0).cmd.weapon, GetParam().weapon);
}

INSTANTIATE_TEST_SUITE_P(Codes, InputWeaponCodes,
                         ::testing::Values(WeaponCodeCase{0, 0}, WeaponCodeCase{1, 1}, WeaponCodeCase{2, 0},
                                           WeaponCodeCase{6, 0}, WeaponCodeCase{255, 0}));

// Bits 5 to 7 belong to no flag here, and setting them must not make the reader refuse the
// command.
TEST(InputMessageReader, ButtonsFFSetAllFiveFlags) {
    std::vector<std::uint8_t> bytes = message_promising(1, 20);
    bytes[15 + 10] = 0xFF;
    const UserCmd cmd = read_input_message(bytes)->commands.at(0).cmd;
    EXPECT_TRUE(cmd.jump && cmd.crouch && cmd.attack && cmd.attack2 && cmd.jump_press);
}

TEST(InputMessageReader, EachButtonBitSetsItsOwnFlag) {
    const bool UserCmd::*flags[] = {&UserCmd::jump, &UserCmd::crouch, &UserCmd::attack, &UserCmd::attack2,
                                    &UserCmd::jump_press};
    for (int bit = 0; bit < 5; ++bit) {
        std::vector<std::uint8_t> bytes = message_promising(1, 20);
        bytes[15 + 10] = static_cast<std::uint8_t>(1 << bit);
        const UserCmd cmd = read_input_message(bytes)->commands.at(0).cmd;
        // Checking the other four flags as well catches two bits that are swapped or feed the same
        // flag.
        for (int other = 0; other < 5; ++other) EXPECT_EQ(cmd.*flags[other], other == bit) << bit << " " << other;
    }
}

TEST(InputMessageRoundTrip, RandomMessagesComeBackUnchanged) {
    // The fixed seed repeats the same engine sequence on each run, so a failing round can be
    // reproduced with the same library.
    std::mt19937 random(20240517);
    auto any = [&](auto low, auto high) { return std::uniform_int_distribution<long long>(low, high)(random); };
    std::uniform_real_distribution<float> angle(-720.0f, 720.0f);
    for (int round = 0; round < 500; ++round) {
        InputMessage message;
        // The product is at most 3 * 2^62, which still fits in 64 bits and can reach times with
        // the top bit set.
        message.antilag_time = static_cast<std::uint64_t>(any(0LL, 1LL << 62)) * 3;
        if (any(0, 1)) message.ack = static_cast<std::uint32_t>(any(0LL, 0xFFFFFFFFLL));
        // More than 16 commands would be refused by the reader.
        const int count = static_cast<int>(any(0, 16));
        for (int i = 0; i < count; ++i) {
            NumberedCmd command;
            command.number = static_cast<std::uint32_t>(any(0LL, 0xFFFFFFFFLL));
            command.cmd.duration_us = static_cast<std::uint32_t>(any(0LL, 0xFFFFFFFFLL));
            command.cmd.yaw = angle(random);
            command.cmd.pitch = any(0, 9) == 0 ? -0.0f : angle(random);
            command.cmd.forward = static_cast<std::int8_t>(any(-128, 127));
            command.cmd.side = static_cast<std::int8_t>(any(-128, 127));
            command.cmd.jump = any(0, 1);
            command.cmd.crouch = any(0, 1);
            command.cmd.jump_press = any(0, 1);
            command.cmd.attack = any(0, 1);
            command.cmd.attack2 = any(0, 1);
            // Other values would come back as 0 and break the comparison.
            command.cmd.weapon = static_cast<std::uint8_t>(any(0, 1));
            message.commands.push_back(command);
        }
        std::vector<std::uint8_t> bytes = write_input_message(message);
        ASSERT_EQ(bytes.size(), input_message_header_size + input_command_size * message.commands.size());
        std::optional<InputMessage> read = read_input_message(bytes);
        ASSERT_TRUE(read) << round;
        ASSERT_EQ(*read, message) << round;
        for (std::size_t i = 0; i < message.commands.size(); ++i) {
            // -0.0 == 0.0 holds for floats, so equality alone would not notice a lost sign.
            ASSERT_EQ(std::signbit(read->commands[i].cmd.pitch), std::signbit(message.commands[i].cmd.pitch));
        }
    }
}

}  // namespace
}  // namespace varlo
