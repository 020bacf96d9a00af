/*
 * Pins the snapshot coding from both ends: exact bytes for full and delta snapshots, the packing
 * of flags into words, what the reader does with cut, patched or out-of-order messages, and random
 * chains with packet loss. A message is a 39-byte header, a masked group of words for the player,
 * one for each entity, and the items; the base given to write_snapshot() decides which words are
 * left out. read_snapshot() looks that base up by sequence number in a SnapshotHistory and stores
 * newer results there, so the order of reads within a test decides which later deltas can be
 * decoded.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <ostream>
#include <random>
#include <string>

#include "game/wire.hpp"
#include "tests/game/hex.hpp"

namespace varlo {

// A failed comparison shows the snapshot's full coding.
void PrintTo(const Snapshot& snapshot, std::ostream* out) {
    *out << testing::to_hex(write_snapshot(snapshot, nullptr));
}

namespace {

using testing::compact_hex;
using testing::from_hex;
using testing::to_hex;

// A fighter's snapshot with one other player and two hidden ones.
Snapshot fighter_snapshot() {
    // Three values lie outside what the coding keeps, to show the clamping: a fight accuracy of
    // 150 is written as 100 (64 in hex), and the item values -20 and 130 as 0 and 100. Tests that
    // compare a decoded result have to allow for this.
    Snapshot snapshot;
    snapshot.seq = 5;
    snapshot.time_us = 1000000;
    snapshot.ack = 9;
    snapshot.health = 100;
    snapshot.hits = -1;
    snapshot.opponent = 2;
    snapshot.damage_dealt = 300;
    snapshot.knife_attacks = 3;
    snapshot.lg_accuracy = 100;
    snapshot.fight_accuracy = 150;
    snapshot.fights_ended = 4;
    snapshot.fight_result = 2;
    snapshot.fight_ranked = true;
    snapshot.player.origin = {1, 2, 3};
    snapshot.player.ground_normal = {0, 0, 1};
    snapshot.player.on_ground = true;
    snapshot.player.teleport_count = 2;
    snapshot.player.step_time_us = 1500;

    EntityState other;
    other.slot = 3;
    other.origin = {-1, 0, 0.5f};
    other.velocity = {0, 320, 0};
    other.yaw = 90;
    other.on_ground = true;
    other.firing = true;
    other.move_forward = -1;
    other.move_side = 1;
    other.weapon_state = 2;
    other.knife_attacks = 5;
    other.lag_us = 12000;
    snapshot.entities = {other};
    snapshot.items = {{4, -20, std::nullopt}, {6, 250, 130}};
    return snapshot;
}

// Starts at offset 10, after tag, sequence number, base flag and base sequence number, and ends at
// 38. Absent optionals are ff, -1 in two bytes is ffff, and 300 is 2c010000. This stretch is
// written in full even against a base.
const char* const fighter_header_after_seq = " 40420f0000000000 09000000 6400 ffff 02 2c010000 ff 03 64 64 ff 04 02 01";
// The mask ffff announces 16 words. The tenth, 01020600, is 0x00060201: on_ground in bit 0,
// teleport count 2 from bit 8, and code 6, standing for weapon 0, from bit 16. 00606a47 is the
// float 60000, which three words hold by default.
const char* const fighter_player_full =
    " ffff 0000803f 00000040 00004040 00000000 00000000 00000000 00000000 00000000 0000803f"
    " 01020600 dc050000 00606a47 00000000 00606a47 00000000 00606a47";
// One entity, slot 3, with mask 0x03ff for ten words. The flags word is 0x00054cc6: on_ground 0x2,
// firing 0x4, forward -1 as code 2 (0x40), side 1 as code 1 (0x80), weapon code 6 (0xc00),
// weapon_state 2 (0x4000) and 5 knife attacks (0x50000).
const char* const fighter_entity_full =
    " 01 03 ff03 000080bf 00000000 0000003f 00000000 0000a043 00000000 0000b442 00000000 c64c0500 e02e0000";
// Two items of four bytes each, after clamping; they have no mask and are repeated in full in a
// delta.
const char* const fighter_items = " 02 04 0000 ff 06 fa00 64";

// The next tick: the player's velocity x turns from 0.0 to -0.0, the other
// player's pitch too, and a player the base did not have appears.
Snapshot next_snapshot() {
    // Built by changing fighter_snapshot(), so the two share what a delta leaves out. The changed
    // signs compare equal as floats and reach the client only if the words are compared by their
    // bits.
    Snapshot snapshot = fighter_snapshot();
    snapshot.seq = 6;
    snapshot.time_us = 1004000;
    snapshot.player.velocity.x = -0.0f;
    snapshot.entities[0].pitch = -0.0f;
    EntityState newcomer;
    newcomer.slot = 7;
    snapshot.entities.push_back(newcomer);
    snapshot.items.clear();
    return snapshot;
}

// What the client reads back from the fighter's snapshot: the coding clamps
// the item's health and the percentages.
Snapshot fighter_snapshot_as_read() {
    Snapshot snapshot = fighter_snapshot();
    snapshot.fight_accuracy = 100;
    snapshot.items = {{4, 0, std::nullopt}, {6, 250, 100}};
    return snapshot;
}

std::string join(std::initializer_list<const char*> parts) {
    std::string text;
    for (const char* part : parts) text += part;
    return text;
}

struct SnapshotGolden {
    const char* name;
    Snapshot snapshot;
    std::optional<Snapshot> base;
    std::string hex;
};

void PrintTo(const SnapshotGolden& golden, std::ostream* out) { *out << golden.name; }

class SnapshotBytes : public ::testing::TestWithParam<SnapshotGolden> {};

TEST_P(SnapshotBytes, WriteGivesTheGoldenBytes) {
    const SnapshotGolden& golden = GetParam();
    std::vector<std::uint8_t> bytes = write_snapshot(golden.snapshot, golden.base ? &*golden.base : nullptr);
    EXPECT_EQ(to_hex(bytes), compact_hex(golden.hex));
}

// Against itself each mask is 0000, yet slot 3 is still listed, because an entity left out of the
// list counts as gone. In the last case mask 0800 is 0x0008, bit 3, velocity x; 8000 is 0x0080,
// bit 7, pitch. Slot 7 has no counterpart in the base and so carries its ten words with mask ff03.
INSTANTIATE_TEST_SUITE_P(
    Golden, SnapshotBytes,
    ::testing::Values(
        SnapshotGolden{"free_camera", Snapshot{}, std::nullopt,
                       "01 00000000 00 00000000 0000000000000000 00000000 0000 0000 ff 00000000 ff 00 ff ff ff 00 00 00"
                       " ffff 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
                       " 00000600 00000000 00606a47 00000000 00606a47 00000000 00606a47"
                       " 00 00"},
        SnapshotGolden{"fighter_in_full", fighter_snapshot(), std::nullopt,
                       join({"01 05000000 00 00000000", fighter_header_after_seq, fighter_player_full,
                             fighter_entity_full, fighter_items})},
        SnapshotGolden{"against_itself", fighter_snapshot(), fighter_snapshot(),
                       join({"01 05000000 01 05000000", fighter_header_after_seq, " 0000 01 03 0000", fighter_items})},
        SnapshotGolden{
            "negative_zero_and_a_newcomer", next_snapshot(), fighter_snapshot(),
            join({"01 06000000 01 05000000", " e0510f0000000000 09000000 6400 ffff 02 2c010000 ff 03 64 64 ff 04 02 01",
                  " 0800 00000080", " 02 03 8000 00000080",
                  " 07 ff03 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
                  " 000c0000 00000000",
                  " 00"})}),
    [](const auto& item) { return std::string(item.param.name); });

// 39 bytes of header, 66 for the player (mask 2, words 64), 1 entity count, 43 for the entity
// (slot 1, mask 2, words 40) and 1 item count make 150.
TEST(SnapshotWriter, FullSnapshotWithOneOtherPlayerIs150Bytes) {
    Snapshot snapshot = fighter_snapshot();
    snapshot.items.clear();
    EXPECT_EQ(write_snapshot(snapshot, nullptr).size(), 150u);
}

// No removal record is written: the entity count is simply 00. The 0000 before it is the player's
// empty mask, and the last 00 is the item count.
TEST(SnapshotWriter, AnEntityOnlyInTheBaseIsSimplyAbsent) {
    Snapshot base = fighter_snapshot();
    Snapshot alone = fighter_snapshot();
    alone.entities.clear();
    alone.items.clear();
    EXPECT_EQ(to_hex(write_snapshot(alone, &base)),
              compact_hex(join({"01 05000000 01 05000000", fighter_header_after_seq, " 0000 00 00"})));
}

// 255 is the byte that means absent, so a slot of 255 cannot be told from none once it is written.
TEST(SnapshotWriter, SlotsThatCannotBeCodedReadAsAbsent) {
    Snapshot snapshot;
    snapshot.opponent = 255;
    snapshot.last_hit = 255;
    SnapshotHistory history;
    std::optional<Snapshot> read = read_snapshot(history, write_snapshot(snapshot, nullptr));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->opponent, std::nullopt);
    EXPECT_EQ(read->last_hit, std::nullopt);
}

// The fields are bit patterns, so 0x00000000 and 0x80000000 differ in either direction. Fields 0
// and 1 changed, which gives mask 3 and two words; the equal 7 is left out.
TEST(DeltaFields, ZeroAndNegativeZeroDifferInTheMask) {
    const std::uint32_t zero = std::bit_cast<std::uint32_t>(0.0f);
    const std::uint32_t negative_zero = std::bit_cast<std::uint32_t>(-0.0f);
    const std::uint32_t fields[] = {negative_zero, zero, 7};
    const std::uint32_t base[] = {zero, negative_zero, 7};
    std::vector<std::uint8_t> out;
    write_delta_fields(out, fields, std::span<const std::uint32_t>(base));
    EXPECT_EQ(to_hex(out), compact_hex("0300 00000080 00000000"));
}

// Sixteen player words fill the mask; ten entity words use bits 0 to 9, 0x03ff, and leave the
// upper six clear.
TEST(DeltaFields, WithoutBaseTheMaskCoversExactlyTheFields) {
    std::vector<std::uint8_t> player;
    write_delta_fields(player, pack_player_flags(PlayerState{}), std::nullopt);
    EXPECT_EQ(to_hex(std::span(player).first(2)), "ffff");
    EXPECT_EQ(player.size(), 2u + 64u);
    std::vector<std::uint8_t> entity;
    write_delta_fields(entity, pack_entity_flags(EntityState{}), std::nullopt);
    EXPECT_EQ(to_hex(std::span(entity).first(2)), "ff03");
    EXPECT_EQ(entity.size(), 2u + 40u);
}

struct DeltaReadCase {
    const char* name;
    std::string hex;
    bool with_base;
    std::optional<EntityFields> expected;
};

void PrintTo(const DeltaReadCase& test, std::ostream* out) { *out << test.name; }

class EntityDeltaReading : public ::testing::TestWithParam<DeltaReadCase> {};

// Ten distinct values, so a word taken from the wrong place in the base shows in the comparison.
constexpr EntityFields delta_base{10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

TEST_P(EntityDeltaReading, TakesUnsentWordsFromTheBaseOnly) {
    std::vector<std::uint8_t> bytes = from_hex(GetParam().hex);
    ByteReader reader(bytes);
    EXPECT_EQ(read_entity_delta(reader, GetParam().with_base ? &delta_base : nullptr), GetParam().expected);
}

// Mask 0102 is 0x0201, bits 0 and 9, so the two words that follow replace 10 and 19 while the rest
// comes from the base. fe03 leaves out bit 0; its nine words are there, but without a base word 0
// has no value and the whole group fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntityDeltaReading,
    ::testing::Values(
        DeltaReadCase{"no_mask", "", true, std::nullopt}, DeltaReadCase{"half_a_mask", "01", true, std::nullopt},
        DeltaReadCase{"nothing_changed", "0000", true, delta_base},
        DeltaReadCase{"two_changed", "0102 01000000 02000000", true,
                      EntityFields{1, 11, 12, 13, 14, 15, 16, 17, 18, 2}},
        DeltaReadCase{"word_cut_short", "0100 010000", true, std::nullopt},
        DeltaReadCase{"word_missing_without_base", "fe03" + std::string(9 * 8, '0'), false, std::nullopt},
        DeltaReadCase{"upper_mask_bits_ignored",
                      "ffff 00000000 01000000 02000000 03000000 04000000 05000000 06000000 07000000 08000000 09000000",
                      false, EntityFields{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}),
    [](const auto& item) { return std::string(item.param.name); });

TEST(PlayerDelta, AGroupWithoutBaseMustCarryEveryField) {
    // Fifteen words present, the mask leaves out the last one.
    std::vector<std::uint8_t> bytes = from_hex("ff7f");
    // Two mask bytes and fifteen zero words: the bytes match the mask exactly, so the first read
    // can fail only for want of word 15.
    bytes.resize(2 + 15 * 4, 0);
    ByteReader reader(bytes);
    EXPECT_EQ(read_player_delta(reader, nullptr), std::nullopt);
    PlayerFields base{};
    base[15] = 42;
    ByteReader with_base(bytes);
    std::optional<PlayerFields> read = read_player_delta(with_base, &base);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)[15], 42u);
}

TEST(PlayerFlags, PackEveryFlagIntoItsBit) {
    PlayerState state;
    // The order of this array is the bit order in the word, from bit 0 for on_ground up to bit 7
    // for scroll_press. The 0x60000 expected beside each bit is code 6, the form of the default
    // weapon.
    bool PlayerState::*const flags[] = {&PlayerState::on_ground, &PlayerState::crouched,      &PlayerState::jump_held,
                                        &PlayerState::noclip,    &PlayerState::air_jump_used, &PlayerState::locked,
                                        &PlayerState::dropping,  &PlayerState::scroll_press};
    for (int bit = 0; bit < 8; ++bit) {
        PlayerState one;
        one.*flags[bit] = true;
        EXPECT_EQ(pack_player_flags(one)[9], (1u << bit) | 0x60000u) << bit;
        EXPECT_EQ(unpack_player_flags(pack_player_flags(one)), one) << bit;
    }
    state.teleport_count = 0xAB;
    state.weapon = 1;
    // 0xAB from bit 8 gives 0xAB00 and weapon code 1 gives 0x10000; the low byte stays clear as
    // state has no flag set.
    EXPECT_EQ(pack_player_flags(state)[9], 0x0001AB00u);
}

TEST(PlayerFlags, OnlyWeaponCodeOneReadsAsTheKnife) {
    PlayerFields fields = pack_player_flags(PlayerState{});
    for (std::uint32_t code : {0u, 2u, 6u, 255u}) {
        fields[9] = code << 16;
        EXPECT_EQ(unpack_player_flags(fields).weapon, 0) << code;
    }
    fields[9] = 1u << 16;
    EXPECT_EQ(unpack_player_flags(fields).weapon, 1);
}

TEST(EntityFlags, PackEveryPartIntoItsBits) {
    EntityState entity;
    EXPECT_EQ(pack_entity_flags(entity)[8], 0x0C00u);
    bool EntityState::*const flags[] = {&EntityState::crouched, &EntityState::on_ground, &EntityState::firing,
                                        &EntityState::in_fight, &EntityState::dead};
    for (int bit = 0; bit < 5; ++bit) {
        EntityState one;
        one.*flags[bit] = true;
        EXPECT_EQ(pack_entity_flags(one)[8], (1u << bit) | 0x0C00u) << bit;
    }
    entity.move_forward = 1;
    entity.move_side = -1;
    entity.knife = true;
    entity.weapon_state = 1;
    entity.last_knife_stab = true;
    entity.knife_attacks = 0xFE;
    // Forward 1 is code 1 from bit 5 (0x20), side -1 is code 2 from bit 7 (0x100), and the knife
    // is code 1 from bit 9 (0x200) in place of the default 6. Then come weapon_state from bit 13,
    // the stab flag in bit 15 and the attack count from bit 16.
    EXPECT_EQ(pack_entity_flags(entity)[8], 0x20u | 0x100u | 0x200u | 0x2000u | 0x8000u | 0xFE0000u);
}

TEST(EntityFlags, ReadBackRules) {
    EntityFields fields{};
    // Code 3 has no meaning for a move or for weapon_state, and weapon code 2 is not the knife, so
    // each reads as 0 or false.
    fields[8] = (3u << 5) | (3u << 7) | (2u << 9) | (3u << 13);
    EntityState entity = unpack_entity_flags(9, fields);
    EXPECT_EQ(entity.slot, 9);
    EXPECT_EQ(entity.move_forward, 0);
    EXPECT_EQ(entity.move_side, 0);
    EXPECT_FALSE(entity.knife);
    EXPECT_EQ(entity.weapon_state, 0);
    fields[8] = (2u << 5) | (1u << 7) | (1u << 9) | (2u << 13);
    entity = unpack_entity_flags(9, fields);
    EXPECT_EQ(entity.move_forward, -1);
    EXPECT_EQ(entity.move_side, 1);
    EXPECT_TRUE(entity.knife);
    EXPECT_EQ(entity.weapon_state, 2);
}

TEST(SnapshotReader, DecodesTheFullSnapshotAndStoresIt) {
    SnapshotHistory history;
    std::optional<Snapshot> read = read_snapshot(history, write_snapshot(fighter_snapshot(), nullptr));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, fighter_snapshot_as_read());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.back(), *read);
}

TEST(SnapshotReader, DecodesADeltaAgainstTheStoredBase) {
    SnapshotHistory history;
    ASSERT_TRUE(read_snapshot(history, write_snapshot(fighter_snapshot(), nullptr)));
    // The delta is fully written before read_snapshot() runs, so the pointer to history.back() is
    // no longer needed when the history grows. The base is the client's clamped copy, not the
    // server's original.
    std::optional<Snapshot> read = read_snapshot(history, write_snapshot(next_snapshot(), &history.back()));
    ASSERT_TRUE(read);
    Snapshot expected = next_snapshot();
    expected.fight_accuracy = 100;
    EXPECT_EQ(*read, expected);
    EXPECT_TRUE(std::signbit(read->player.velocity.x));
    EXPECT_TRUE(std::signbit(read->entities[0].pitch));
    EXPECT_EQ(history.size(), 2u);
}

TEST(SnapshotReader, DropsASnapshotWhoseBaseIsNotHeld) {
    SnapshotHistory history;
    Snapshot base = fighter_snapshot();
    base.seq = 4;
    ASSERT_TRUE(read_snapshot(history, write_snapshot(base, nullptr)));
    // Its sequence number is 5 while the history holds 4. The words of a delta mean nothing
    // without the right base, so nothing may be returned or stored.
    Snapshot unknown_base = fighter_snapshot();
    EXPECT_EQ(read_snapshot(history, write_snapshot(next_snapshot(), &unknown_base)), std::nullopt);
    EXPECT_EQ(history.size(), 1u);
    SnapshotHistory empty;
    EXPECT_EQ(read_snapshot(empty, write_snapshot(next_snapshot(), &unknown_base)), std::nullopt);
    EXPECT_TRUE(empty.empty());
}

// The base of the delta is held and both sequence numbers are new enough to be stored, so a
// failure comes from the missing bytes alone, and a wrongly accepted prefix would show in the
// history size.
TEST(SnapshotReader, EveryCutShortMessageFailsAndStoresNothing) {
    SnapshotHistory history;
    ASSERT_TRUE(read_snapshot(history, write_snapshot(fighter_snapshot(), nullptr)));
    const std::vector<std::uint8_t> full = write_snapshot(fighter_snapshot(), nullptr);
    const std::vector<std::uint8_t> delta = write_snapshot(next_snapshot(), &history.back());
    for (const std::vector<std::uint8_t>* bytes : {&full, &delta}) {
        for (std::size_t length = 0; length < bytes->size(); ++length) {
            EXPECT_EQ(read_snapshot(history, std::span(*bytes).first(length)), std::nullopt) << length;
        }
    }
    EXPECT_EQ(history.size(), 1u);
}

TEST(SnapshotReader, IgnoresBytesAfterTheItems) {
    SnapshotHistory history;
    std::vector<std::uint8_t> bytes = write_snapshot(fighter_snapshot(), nullptr);
    bytes.push_back(0x99);
    std::optional<Snapshot> read = read_snapshot(history, bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, fighter_snapshot_as_read());
}

TEST(SnapshotReader, RefusesAnotherTag) {
    SnapshotHistory history;
    std::vector<std::uint8_t> bytes = write_snapshot(fighter_snapshot(), nullptr);
    bytes[0] = 2;
    EXPECT_EQ(read_snapshot(history, bytes), std::nullopt);
}

struct HeaderByteCase {
    const char* name;
    std::size_t offset;
    std::uint8_t byte;
    void (*check)(const Snapshot&);
};

void PrintTo(const HeaderByteCase& test, std::ostream* out) { *out << test.name; }

class SnapshotHeaderBytes : public ::testing::TestWithParam<HeaderByteCase> {};

// A full snapshot is patched so that no base is needed; the offsets 26 to 38 lie in the header,
// ahead of the player's mask at 39.
TEST_P(SnapshotHeaderBytes, ReadAsTheCodingSays) {
    std::vector<std::uint8_t> bytes = write_snapshot(fighter_snapshot(), nullptr);
    bytes[GetParam().offset] = GetParam().byte;
    SnapshotHistory history;
    std::optional<Snapshot> read = read_snapshot(history, bytes);
    ASSERT_TRUE(read);
    GetParam().check(*read);
}

// 255 turns an optional into absent, while 0 is a real slot. Result 3 is kept and 7 falls back to
// 0; fight_ranked is true for 2 as well, not just for 1.
INSTANTIATE_TEST_SUITE_P(
    Offsets, SnapshotHeaderBytes,
    ::testing::Values(HeaderByteCase{"opponent_absent", 26, 255,
                                     [](const Snapshot& s) { EXPECT_EQ(s.opponent, std::nullopt); }},
                      HeaderByteCase{"last_hit_present", 31, 0, [](const Snapshot& s) { EXPECT_EQ(s.last_hit, 0); }},
                      HeaderByteCase{"lg_accuracy_absent", 33, 255,
                                     [](const Snapshot& s) { EXPECT_EQ(s.lg_accuracy, std::nullopt); }},
                      HeaderByteCase{"fight_accuracy_absent", 34, 255,
                                     [](const Snapshot& s) { EXPECT_EQ(s.fight_accuracy, std::nullopt); }},
                      HeaderByteCase{"opponent_accuracy_present", 35, 7,
                                     [](const Snapshot& s) { EXPECT_EQ(s.opponent_accuracy, 7); }},
                      HeaderByteCase{"fight_result_3", 37, 3, [](const Snapshot& s) { EXPECT_EQ(s.fight_result, 3); }},
                      HeaderByteCase{"fight_result_7", 37, 7, [](const Snapshot& s) { EXPECT_EQ(s.fight_result, 0); }},
                      HeaderByteCase{"fight_ranked_2", 38, 2, [](const Snapshot& s) { EXPECT_TRUE(s.fight_ranked); }},
                      HeaderByteCase{"fight_ranked_0", 38, 0, [](const Snapshot& s) { EXPECT_FALSE(s.fight_ranked); }}),
    [](const auto& item) { return std::string(item.param.name); });

Snapshot numbered(std::uint32_t seq) {
    Snapshot snapshot;
    snapshot.seq = seq;
    return snapshot;
}

TEST(SnapshotHistoryKeeping, After65SnapshotsTheFirstIsGone) {
    SnapshotHistory history;
    for (std::uint32_t seq = 1; seq <= 65; ++seq)
        ASSERT_TRUE(read_snapshot(history, write_snapshot(numbered(seq), nullptr)));
    ASSERT_EQ(history.size(), snapshot_history_size);
    EXPECT_EQ(history.front().seq, 2u);
    EXPECT_EQ(history.back().seq, 65u);
    EXPECT_EQ(find_snapshot(history, 1), nullptr);
    ASSERT_NE(find_snapshot(history, 2), nullptr);
    const Snapshot gone = numbered(1);
    // This failed read must store nothing: storing 66 would push out 2, the oldest held, and the
    // next read, which needs 2 as its base, would fail.
    EXPECT_EQ(read_snapshot(history, write_snapshot(numbered(66), &gone)), std::nullopt);
    const Snapshot held = numbered(2);
    EXPECT_TRUE(read_snapshot(history, write_snapshot(numbered(66), &held)));
}

// A late packet is still decoded for the caller, but the history keeps its newest snapshot at the
// back.
TEST(SnapshotHistoryKeeping, AnOlderSnapshotIsReturnedButNotStored) {
    SnapshotHistory history;
    ASSERT_TRUE(read_snapshot(history, write_snapshot(numbered(10), nullptr)));
    std::optional<Snapshot> older = read_snapshot(history, write_snapshot(numbered(9), nullptr));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->seq, 9u);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.back().seq, 10u);
}

struct SequenceCase {
    const char* name;
    std::uint32_t newest;
    std::uint32_t next;
    bool stored;
};

void PrintTo(const SequenceCase& test, std::ostream* out) { *out << test.name; }

class SnapshotSequenceOrder : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SnapshotSequenceOrder, StoresOnlyWhatIsNotOlderAcrossTheWrap) {
    SnapshotHistory history;
    ASSERT_TRUE(read_snapshot(history, write_snapshot(numbered(GetParam().newest), nullptr)));
    ASSERT_TRUE(read_snapshot(history, write_snapshot(numbered(GetParam().next), nullptr)));
    EXPECT_EQ(history.size(), GetParam().stored ? 2u : 1u);
}

// The cases turn on the distance next - newest in unsigned 32-bit arithmetic: 0 - 0xFFFFFFFF is 1,
// just ahead, while 0xFFFFFFFF - 0 is beyond half the range and counts as older. A distance of
// 0x7FFFFFFE is stored and 0x7FFFFFFF is not. A distance of 0 is stored too, so one number can be
// held twice.
INSTANTIATE_TEST_SUITE_P(Cases, SnapshotSequenceOrder,
                         ::testing::Values(SequenceCase{"across_the_wrap", 0xFFFFFFFF, 0, true},
                                           SequenceCase{"same_number", 7, 7, true},
                                           SequenceCase{"far_ahead", 10, 10u + 0x7FFFFFFEu, true},
                                           SequenceCase{"too_far_ahead", 10, 10u + 0x7FFFFFFFu, false},
                                           SequenceCase{"behind_the_wrap", 0, 0xFFFFFFFF, false}),
                         [](const auto& item) { return std::string(item.param.name); });

// Random values that the coding keeps exactly.
class RandomSnapshots {
public:
    // Each draw comes from this one engine, so a seed repeats its run of snapshots, and adding or
    // moving a draw shifts the values after it.
    explicit RandomSnapshots(unsigned seed) : random_(seed) {}

    Snapshot next(std::uint32_t seq) {
        Snapshot s;
        s.seq = seq;
        s.time_us = static_cast<std::uint64_t>(seq) * 4000;
        s.ack = word();
        s.health = static_cast<std::int16_t>(word());
        s.hits = static_cast<std::int16_t>(word());
        // 255 is the absent marker, so 254 is the highest slot that comes back. The percentages
        // below stop at 100 for a like reason: more would be clamped.
        s.opponent = maybe_byte(254);
        s.damage_dealt = word();
        s.last_hit = maybe_byte(254);
        s.knife_attacks = static_cast<std::uint8_t>(word());
        s.lg_accuracy = maybe_byte(100);
        s.fight_accuracy = maybe_byte(100);
        s.opponent_accuracy = maybe_byte(100);
        s.fights_ended = static_cast<std::uint8_t>(word());
        s.fight_result = static_cast<std::uint8_t>(number(0, 3));
        s.fight_ranked = number(0, 1);
        s.player = player();
        for (std::uint8_t slot = 0; slot < 12; ++slot) {
            if (number(0, 2) == 0) s.entities.push_back(entity(slot));
        }
        for (int i = number(0, 3); i > 0; --i) {
            s.items.push_back({static_cast<std::uint8_t>(number(0, 63)), static_cast<std::int16_t>(number(0, 32767)),
                               maybe_byte(100)});
        }
        return s;
    }

    // A few fields of the snapshot changed, as from one tick to the next.
    Snapshot changed(Snapshot s, std::uint32_t seq) {
        s.seq = seq;
        s.time_us += 4000;
        if (number(0, 1)) s.player.origin.x = real();
        if (number(0, 3) == 0) s.player.velocity.z = -0.0f;
        if (number(0, 1)) s.player.on_ground = !s.player.on_ground;
        for (EntityState& e : s.entities) {
            if (number(0, 1)) e.origin.y = real();
            if (number(0, 4) == 0) e.firing = !e.firing;
        }
        // Removing the first entity moves the rest up a place, so base and snapshot no longer line
        // up by position and their entities have to be matched by slot.
        if (number(0, 3) == 0 && !s.entities.empty()) s.entities.erase(s.entities.begin());
        // Slots 12 to 20 lie above the 0 to 11 of next(), so the newcomer meets none of those.
        if (number(0, 3) == 0) s.entities.push_back(entity(static_cast<std::uint8_t>(number(12, 20))));
        s.items.clear();
        return s;
    }

private:
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::uint32_t word() { return std::uniform_int_distribution<std::uint32_t>()(random_); }
    float real() {
        // Any bit pattern but NaN (which never equals itself), -0.0 included.
        float value;
        do value = std::bit_cast<float>(word());
        while (std::isnan(value));
        // One draw in ten is forced to -0.0, a pattern that chance would hardly ever give.
        return number(0, 9) == 0 ? -0.0f : value;
    }
    Vec3 vec() { return {real(), real(), real()}; }
    std::optional<std::uint8_t> maybe_byte(int high) {
        if (number(0, 3) == 0) return std::nullopt;
        return static_cast<std::uint8_t>(number(0, high));
    }

    PlayerState player() {
        PlayerState p;
        p.origin = vec();
        p.velocity = vec();
        p.ground_normal = vec();
        p.step_time_us = word();
        p.ms_since_jump = real();
        p.slide_left_ms = real();
        p.ms_since_step = real();
        p.ms_since_jump_press = real();
        p.weapon_timer = real();
        p.teleport_count = static_cast<std::uint8_t>(word());
        p.on_ground = number(0, 1);
        p.crouched = number(0, 1);
        p.jump_held = number(0, 1);
        p.noclip = number(0, 1);
        p.air_jump_used = number(0, 1);
        p.scroll_press = number(0, 1);
        p.locked = number(0, 1);
        p.weapon = static_cast<std::uint8_t>(number(0, 1));
        p.dropping = number(0, 1);
        return p;
    }

    EntityState entity(std::uint8_t slot) {
        EntityState e;
        e.slot = slot;
        e.origin = vec();
        e.velocity = vec();
        e.yaw = real();
        e.pitch = real();
        e.crouched = number(0, 1);
        e.on_ground = number(0, 1);
        e.firing = number(0, 1);
        e.in_fight = number(0, 1);
        e.dead = number(0, 1);
        // The moves have codes for -1, 0 and 1, and weapon_state for 0 to 2; other values would
        // not come back unchanged.
        e.move_forward = static_cast<std::int8_t>(number(-1, 1));
        e.move_side = static_cast<std::int8_t>(number(-1, 1));
        e.knife = number(0, 1);
        e.weapon_state = static_cast<std::uint8_t>(number(0, 2));
        e.last_knife_stab = number(0, 1);
        e.knife_attacks = static_cast<std::uint8_t>(word());
        e.lag_us = word();
        return e;
    }

    std::mt19937 random_;
};

TEST(SnapshotRoundTrip, RandomFullSnapshotsComeBackUnchanged) {
    RandomSnapshots make(7);
    SnapshotHistory history;
    for (std::uint32_t seq = 1; seq <= 300; ++seq) {
        const Snapshot snapshot = make.next(seq);
        std::optional<Snapshot> read = read_snapshot(history, write_snapshot(snapshot, nullptr));
        ASSERT_TRUE(read) << seq;
        ASSERT_EQ(*read, snapshot) << seq;
    }
}

// The server codes each snapshot against the newest one the client
// acknowledged, some packets are lost, and the client decodes what arrives.
TEST(SnapshotRoundTrip, RandomDeltaChainsDecodeToWhatTheServerSent) {
    RandomSnapshots make(11);
    std::mt19937 loss(3);
    SnapshotHistory sent;
    SnapshotHistory received;
    std::optional<std::uint32_t> ack;
    // Tick 0 sends 0xFFFFFFF1 and tick 15 sends 0, so acknowledgements and bases cross the wrap
    // early in the run.
    Snapshot snapshot = make.next(0xFFFFFFF0);  // runs across the wrap
    for (int tick = 0; tick < 400; ++tick) {
        snapshot = tick % 50 == 0 ? make.next(snapshot.seq + 1) : make.changed(snapshot, snapshot.seq + 1);
        // Without an acknowledgement, or once the acknowledged snapshot has left sent, the base is
        // null and the snapshot goes out in full.
        const Snapshot* base = ack ? find_snapshot(sent, *ack) : nullptr;
        // Coding has to come before sent is trimmed, because pop_front() may remove the very
        // snapshot that base points to.
        const std::vector<std::uint8_t> bytes = write_snapshot(snapshot, base);
        sent.push_back(snapshot);
        if (sent.size() > snapshot_history_size) sent.pop_front();
        // About one packet in five is lost. The server has kept the snapshot, but ack stays where
        // it was, so the next delta still uses a base that the client holds.
        if (std::uniform_int_distribution<int>(0, 4)(loss) == 0) continue;
        std::optional<Snapshot> read = read_snapshot(received, bytes);
        ASSERT_TRUE(read) << tick;
        ASSERT_EQ(*read, snapshot) << tick;
        ack = read->seq;
    }
}

}  // namespace
}  // namespace varlo
