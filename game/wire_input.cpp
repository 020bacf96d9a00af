#include <algorithm>

#include "game/wire.hpp"

namespace varlo {

namespace {

constexpr std::uint8_t input_message_tag = 1;

constexpr std::uint8_t jump_bit = 1 << 0;
constexpr std::uint8_t crouch_bit = 1 << 1;
constexpr std::uint8_t attack_bit = 1 << 2;
constexpr std::uint8_t attack2_bit = 1 << 3;
constexpr std::uint8_t jump_press_bit = 1 << 4;

std::uint8_t pack_buttons(const UserCmd& cmd) {
    std::uint8_t buttons = 0;
    if (cmd.jump) buttons |= jump_bit;
    if (cmd.crouch) buttons |= crouch_bit;
    if (cmd.attack) buttons |= attack_bit;
    if (cmd.attack2) buttons |= attack2_bit;
    if (cmd.jump_press) buttons |= jump_press_bit;
    return buttons;
}

void append_command(std::vector<std::uint8_t>& out, const NumberedCmd& numbered) {
    const UserCmd& cmd = numbered.cmd;
    append_u32(out, numbered.number);
    append_u32(out, cmd.duration_us);
    append_u8(out, static_cast<std::uint8_t>(cmd.forward));
    append_u8(out, static_cast<std::uint8_t>(cmd.side));
    append_u8(out, pack_buttons(cmd));
    append_u8(out, static_cast<std::uint8_t>(cmd.weapon == 1 ? knife_code : lightning_gun_code));
    append_f32(out, cmd.yaw);
    append_f32(out, cmd.pitch);
}

// The caller has checked that a whole command is left.
NumberedCmd read_command(ByteReader& reader) {
    NumberedCmd numbered;
    UserCmd& cmd = numbered.cmd;
    numbered.number = *reader.u32();
    cmd.duration_us = *reader.u32();
    cmd.forward = static_cast<std::int8_t>(*reader.u8());
    cmd.side = static_cast<std::int8_t>(*reader.u8());
    const std::uint8_t buttons = *reader.u8();
    cmd.jump = (buttons & jump_bit) != 0;
    cmd.crouch = (buttons & crouch_bit) != 0;
    cmd.attack = (buttons & attack_bit) != 0;
    cmd.attack2 = (buttons & attack2_bit) != 0;
    cmd.jump_press = (buttons & jump_press_bit) != 0;
    cmd.weapon = *reader.u8() == knife_code ? 1 : 0;
    cmd.yaw = std::bit_cast<float>(*reader.u32());
    cmd.pitch = std::bit_cast<float>(*reader.u32());
    return numbered;
}

}  // namespace

std::vector<std::uint8_t> write_input_message(const InputMessage& message) {
    // A count past one byte would leave the message unreadable; the newest
    // commands are the ones that have not been sent before.
    std::span<const NumberedCmd> commands = message.commands;
    if (commands.size() > max_written_commands) commands = commands.last(max_written_commands);

    std::vector<std::uint8_t> out;
    out.reserve(input_message_header_size + input_command_size * commands.size());
    append_u8(out, input_message_tag);
    append_u64(out, message.antilag_time);
    append_u8(out, message.ack ? 1 : 0);
    append_u32(out, message.ack.value_or(0));
    append_u8(out, static_cast<std::uint8_t>(commands.size()));
    for (const NumberedCmd& command : commands) append_command(out, command);
    return out;
}

std::optional<InputMessage> read_input_message(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < input_message_header_size || bytes[0] != input_message_tag) return std::nullopt;
    ByteReader reader(bytes.subspan(1));
    InputMessage message;
    message.antilag_time = *reader.u64();
    const bool has_ack = *reader.u8() != 0;
    const std::uint32_t ack = *reader.u32();
    if (has_ack) message.ack = ack;
    const std::size_t count = *reader.u8();
    if (count > max_accepted_commands) return std::nullopt;
    if (reader.remaining() / input_command_size < count) return std::nullopt;
    message.commands.reserve(count);
    for (std::size_t i = 0; i < count; ++i) message.commands.push_back(read_command(reader));
    return message;
}

}  // namespace varlo
