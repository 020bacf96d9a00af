#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "fuzz/fuzz_input.hpp"
#include "game/wire.hpp"

namespace varlo::fuzz {

inline std::optional<uint8_t> maybe_u8(FuzzInput& input) {
    const uint8_t value = input.u8();
    if (input.flag()) return value;
    return std::nullopt;
}

// A snapshot as a server could send it, its numbers taken from the input:
// the states go through their field words, the entities come in slot order
// and item health stays within its range.
inline Snapshot fuzzed_snapshot(FuzzInput& input, uint32_t seq) {
    Snapshot snapshot;
    snapshot.seq = seq;
    snapshot.time_us = input.u64();
    snapshot.ack = input.u32();
    snapshot.health = static_cast<int16_t>(input.u16());
    snapshot.hits = static_cast<int16_t>(input.u16());
    snapshot.opponent = maybe_u8(input);
    snapshot.damage_dealt = input.u32();
    snapshot.last_hit = maybe_u8(input);
    snapshot.knife_attacks = input.u8();
    snapshot.lg_accuracy = maybe_u8(input);
    snapshot.fight_accuracy = maybe_u8(input);
    snapshot.opponent_accuracy = maybe_u8(input);
    snapshot.fights_ended = input.u8();
    snapshot.fight_result = input.u8();
    snapshot.fight_ranked = input.flag();
    PlayerFields player{};
    for (uint32_t& word : player) word = input.u32();
    snapshot.player = unpack_player_flags(player);
    const uint8_t entity_count = input.u8() % 8;
    uint8_t slot = 0;
    for (uint8_t i = 0; i < entity_count; ++i) {
        slot = static_cast<uint8_t>(slot + 1 + input.u8() % 4);
        EntityFields fields{};
        for (uint32_t& word : fields) word = input.u32();
        snapshot.entities.push_back(unpack_entity_flags(slot, fields));
    }
    const uint8_t item_count = input.u8() % 4;
    for (uint8_t i = 0; i < item_count; ++i) {
        SnapshotItem item;
        item.slot = input.u8();
        item.health = static_cast<int16_t>(input.u16() & 0x7FFF);
        item.accuracy = maybe_u8(input);
        snapshot.items.push_back(item);
    }
    return snapshot;
}

}  // namespace varlo::fuzz
