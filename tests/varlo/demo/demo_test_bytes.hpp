#pragma once

// Demo bytes built by hand for the demo suites: headers with any magic,
// format and version bytes, records with any kind, delta and length field,
// over real snapshot and input messages of the wire code. Written byte by
// byte here, apart from the demo writer under test, so a fault in the
// writer cannot hide one in the reader.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_coding.hpp"
#include "common/version_tag.hpp"
#include "game/wire.hpp"
#include "varlo/demo/demo_reader.hpp"

namespace varlo::test {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

struct DemoBytesBuilder {
    std::vector<std::uint8_t> bytes;

    // "VDEM", format 1 and this build's version unless told otherwise.
    DemoBytesBuilder& header(std::string_view magic = "VDEM", std::uint32_t format = 1,
                             std::vector<std::uint8_t> version = bytes_of(version_tag)) {
        bytes.insert(bytes.end(), magic.begin(), magic.end());
        append_u32(bytes, format);
        append_u16(bytes, static_cast<std::uint16_t>(version.size()));
        bytes.insert(bytes.end(), version.begin(), version.end());
        return *this;
    }

    // A record head whose length field says what it is told, and no payload.
    DemoBytesBuilder& head(std::uint8_t kind, std::uint32_t delta_us, std::uint32_t length) {
        append_u8(bytes, kind);
        append_u32(bytes, delta_us);
        append_u32(bytes, length);
        return *this;
    }

    DemoBytesBuilder& record(std::uint8_t kind, std::uint32_t delta_us, std::span<const std::uint8_t> payload) {
        head(kind, delta_us, static_cast<std::uint32_t>(payload.size()));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }

    DemoBytesBuilder& text(std::uint32_t delta_us, std::string_view line) {
        return record(2, delta_us, bytes_of(line));
    }

    DemoBytesBuilder& snapshot(std::uint32_t delta_us, const Snapshot& snapshot, const Snapshot* base = nullptr) {
        return record(1, delta_us, write_snapshot(snapshot, base));
    }

    DemoBytes share() const { return std::make_shared<const std::vector<std::uint8_t>>(bytes); }
};

// A snapshot that differs from its neighbours in a few fields.
inline Snapshot numbered_snapshot(std::uint32_t seq, float x = 0, std::optional<std::uint8_t> opponent = {}) {
    Snapshot snapshot;
    snapshot.seq = seq;
    snapshot.time_us = std::uint64_t{seq} * 4000;
    snapshot.health = 100;
    snapshot.opponent = opponent;
    snapshot.player.origin = {x, 2, 3};
    snapshot.player.velocity = {320, 0, 0};
    EntityState other;
    other.slot = 3;
    other.origin = {x + 100, 0, 24};
    other.yaw = 90;
    snapshot.entities.push_back(other);
    snapshot.items.push_back({.slot = 3, .health = 75, .accuracy = 40});
    return snapshot;
}

// An input message payload with these commands' bytes as the wire writes
// them, numbered from 7.
inline std::vector<std::uint8_t> input_payload(const std::vector<UserCmd>& commands) {
    InputMessage message;
    message.antilag_time = 123456;
    message.ack = 99;
    std::uint32_t number = 7;
    for (const UserCmd& cmd : commands) message.commands.push_back({number++, cmd});
    return write_input_message(message);
}

}  // namespace varlo::test
