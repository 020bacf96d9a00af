#include <algorithm>
#include <array>
#include <bit>

#include "game/wire.hpp"

namespace varlo {

namespace {

constexpr std::uint8_t snapshot_tag = 1;
constexpr std::uint8_t absent_byte = 255;
constexpr std::uint8_t max_percent = 100;
// The largest forward distance, modulo 2^32, at which a sequence number still
// counts as not older.
constexpr std::uint32_t max_forward_distance = 0x7FFFFFFEu;
// Entity and item lists carry a one-byte count.
constexpr std::size_t max_list_length = 255;

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }
float from_bits(std::uint32_t word) { return std::bit_cast<float>(word); }

std::uint32_t bit_if(bool value, int bit) { return value ? std::uint32_t{1} << bit : 0; }
bool has_bit(std::uint32_t word, int bit) { return ((word >> bit) & 1) != 0; }

std::uint32_t weapon_code(bool knife) { return knife ? knife_code : lightning_gun_code; }

// +1 as 1, -1 as 2, 0 as 0; any other value by its sign.
std::uint32_t pack_sign(std::int8_t value) { return value > 0 ? 1u : value < 0 ? 2u : 0u; }
std::int8_t unpack_sign(std::uint32_t code) { return code == 1 ? 1 : code == 2 ? -1 : 0; }

void put_vec(PlayerFields::iterator at, const Vec3& v) {
    at[0] = bits(v.x);
    at[1] = bits(v.y);
    at[2] = bits(v.z);
}

template <typename Words>
Vec3 take_vec(const Words& words, std::size_t at) {
    return {from_bits(words[at]), from_bits(words[at + 1]), from_bits(words[at + 2])};
}

std::uint8_t optional_byte(std::optional<std::uint8_t> value) { return value.value_or(absent_byte); }

std::uint8_t optional_percent(std::optional<std::uint8_t> value) {
    return value ? std::min(*value, max_percent) : absent_byte;
}

std::optional<std::uint8_t> read_optional_byte(std::uint8_t byte) {
    if (byte == absent_byte) return std::nullopt;
    return byte;
}

template <std::size_t N>
std::optional<std::array<std::uint32_t, N>> read_delta(ByteReader& reader, const std::array<std::uint32_t, N>* base) {
    std::optional<std::uint16_t> mask = reader.u16();
    if (!mask) return std::nullopt;
    std::array<std::uint32_t, N> fields{};
    for (std::size_t i = 0; i < N; ++i) {
        if (has_bit(*mask, static_cast<int>(i))) {
            std::optional<std::uint32_t> word = reader.u32();
            if (!word) return std::nullopt;
            fields[i] = *word;
        } else if (base) {
            fields[i] = (*base)[i];
        } else {
            return std::nullopt;
        }
    }
    return fields;
}

const EntityState* entity_in(const Snapshot* snapshot, std::uint8_t slot) {
    if (!snapshot) return nullptr;
    auto found = std::ranges::find(snapshot->entities, slot, &EntityState::slot);
    return found == snapshot->entities.end() ? nullptr : &*found;
}

// The base's entity of each slot, found as entity_in finds it (the first
// with the slot), for coding many entities against one base.
class BaseEntities {
public:
    explicit BaseEntities(const Snapshot* base) {
        at_.fill(nullptr);
        if (!base) return;
        for (auto each = base->entities.rbegin(); each != base->entities.rend(); ++each) at_[each->slot] = &*each;
    }
    const EntityState* of(std::uint8_t slot) const { return at_[slot]; }

private:
    std::array<const EntityState*, 256> at_;
};

void put_u32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

// One field group against its base's words, if there is a base, coded as
// write_delta_fields codes it, at `at` in a buffer with room for every word;
// returns where the group ends. A snapshot has a group for every entity of
// every client on every pass, so no growth check runs per word.
template <std::size_t N>
std::uint8_t* put_group(std::uint8_t* at, const std::array<std::uint32_t, N>& fields,
                        const std::array<std::uint32_t, N>* base) {
    static_assert(N <= 16);
    std::uint8_t* const mask_at = at;
    at += 2;
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (base != nullptr && fields[i] == (*base)[i]) continue;
        mask |= std::uint32_t{1} << i;
        put_u32(at, fields[i]);
        at += 4;
    }
    mask_at[0] = static_cast<std::uint8_t>(mask);
    mask_at[1] = static_cast<std::uint8_t>(mask >> 8);
    return at;
}

void write_header(std::vector<std::uint8_t>& out, const Snapshot& snapshot, const Snapshot* base) {
    append_u8(out, snapshot_tag);
    append_u32(out, snapshot.seq);
    append_u8(out, base ? 1 : 0);
    append_u32(out, base ? base->seq : 0);
    append_u64(out, snapshot.time_us);
    append_u32(out, snapshot.ack);
    append_u16(out, static_cast<std::uint16_t>(snapshot.health));
    append_u16(out, static_cast<std::uint16_t>(snapshot.hits));
    append_u8(out, optional_byte(snapshot.opponent));
    append_u32(out, snapshot.damage_dealt);
    append_u8(out, optional_byte(snapshot.last_hit));
    append_u8(out, snapshot.knife_attacks);
    append_u8(out, optional_percent(snapshot.lg_accuracy));
    append_u8(out, optional_percent(snapshot.fight_accuracy));
    append_u8(out, optional_percent(snapshot.opponent_accuracy));
    append_u8(out, snapshot.fights_ended);
    append_u8(out, snapshot.fight_result);
    append_u8(out, snapshot.fight_ranked ? 1 : 0);
}

// The caller has checked that the whole header is there.
void read_header_fields(ByteReader& reader, Snapshot& snapshot) {
    snapshot.time_us = *reader.u64();
    snapshot.ack = *reader.u32();
    snapshot.health = static_cast<std::int16_t>(*reader.u16());
    snapshot.hits = static_cast<std::int16_t>(*reader.u16());
    snapshot.opponent = read_optional_byte(*reader.u8());
    snapshot.damage_dealt = *reader.u32();
    snapshot.last_hit = read_optional_byte(*reader.u8());
    snapshot.knife_attacks = *reader.u8();
    snapshot.lg_accuracy = read_optional_byte(*reader.u8());
    snapshot.fight_accuracy = read_optional_byte(*reader.u8());
    snapshot.opponent_accuracy = read_optional_byte(*reader.u8());
    snapshot.fights_ended = *reader.u8();
    const std::uint8_t fight_result = *reader.u8();
    snapshot.fight_result = fight_result <= 3 ? fight_result : 0;
    snapshot.fight_ranked = *reader.u8() != 0;
}

bool read_entities(ByteReader& reader, const Snapshot* base, Snapshot& snapshot) {
    std::optional<std::uint8_t> count = reader.u8();
    if (!count) return false;
    snapshot.entities.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        std::optional<std::uint8_t> slot = reader.u8();
        if (!slot) return false;
        const EntityState* base_entity = entity_in(base, *slot);
        std::optional<EntityFields> base_fields;
        if (base_entity) base_fields = pack_entity_flags(*base_entity);
        std::optional<EntityFields> fields = read_entity_delta(reader, base_fields ? &*base_fields : nullptr);
        if (!fields) return false;
        snapshot.entities.push_back(unpack_entity_flags(*slot, *fields));
    }
    return true;
}

bool read_items(ByteReader& reader, Snapshot& snapshot) {
    std::optional<std::uint8_t> count = reader.u8();
    if (!count) return false;
    if (reader.remaining() / 4 < *count) return false;
    snapshot.items.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        SnapshotItem item;
        item.slot = *reader.u8();
        item.health = static_cast<std::int16_t>(*reader.u16());
        item.accuracy = read_optional_byte(*reader.u8());
        snapshot.items.push_back(item);
    }
    return true;
}

void store_in_history(SnapshotHistory& history, const Snapshot& snapshot) {
    if (!history.empty() && !snapshot_not_older(snapshot.seq, history.back().seq)) return;
    history.push_back(snapshot);
    while (history.size() > snapshot_history_size) history.pop_front();
}

}  // namespace

bool snapshot_not_older(std::uint32_t seq, std::uint32_t newest) { return seq - newest <= max_forward_distance; }

void write_delta_fields(std::vector<std::uint8_t>& out, std::span<const std::uint32_t> fields,
                        std::optional<std::span<const std::uint32_t>> base) {
    std::uint16_t mask = 0;
    for (std::size_t i = 0; i < fields.size() && i < 16; ++i) {
        if (!base || i >= base->size() || fields[i] != (*base)[i]) mask |= static_cast<std::uint16_t>(1u << i);
    }
    // Coded here first and appended in one piece: a group is written for
    // every entity of every client's snapshot.
    std::array<std::uint8_t, 2 + 4 * 16> coded;
    store_le(coded, 0, mask);
    std::size_t used = 2;
    for (std::size_t i = 0; i < fields.size() && i < 16; ++i) {
        if (!has_bit(mask, static_cast<int>(i))) continue;
        store_le(coded, used, fields[i]);
        used += 4;
    }
    out.insert(out.end(), coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(used));
}

std::optional<PlayerFields> read_player_delta(ByteReader& reader, const PlayerFields* base) {
    return read_delta(reader, base);
}

std::optional<EntityFields> read_entity_delta(ByteReader& reader, const EntityFields* base) {
    return read_delta(reader, base);
}

PlayerFields pack_player_flags(const PlayerState& state) {
    PlayerFields fields{};
    put_vec(fields.begin() + 0, state.origin);
    put_vec(fields.begin() + 3, state.velocity);
    put_vec(fields.begin() + 6, state.ground_normal);
    fields[9] = bit_if(state.on_ground, 0) | bit_if(state.crouched, 1) | bit_if(state.jump_held, 2) |
                bit_if(state.noclip, 3) | bit_if(state.air_jump_used, 4) | bit_if(state.locked, 5) |
                bit_if(state.dropping, 6) | bit_if(state.scroll_press, 7) | std::uint32_t{state.teleport_count} << 8 |
                weapon_code(state.weapon == 1) << 16;
    fields[10] = state.step_time_us;
    fields[11] = bits(state.ms_since_jump);
    fields[12] = bits(state.slide_left_ms);
    fields[13] = bits(state.ms_since_step);
    fields[14] = bits(state.weapon_timer);
    fields[15] = bits(state.ms_since_jump_press);
    return fields;
}

PlayerState unpack_player_flags(const PlayerFields& fields) {
    PlayerState state;
    state.origin = take_vec(fields, 0);
    state.velocity = take_vec(fields, 3);
    state.ground_normal = take_vec(fields, 6);
    const std::uint32_t flags = fields[9];
    state.on_ground = has_bit(flags, 0);
    state.crouched = has_bit(flags, 1);
    state.jump_held = has_bit(flags, 2);
    state.noclip = has_bit(flags, 3);
    state.air_jump_used = has_bit(flags, 4);
    state.locked = has_bit(flags, 5);
    state.dropping = has_bit(flags, 6);
    state.scroll_press = has_bit(flags, 7);
    state.teleport_count = static_cast<std::uint8_t>(flags >> 8);
    state.weapon = ((flags >> 16) & 0xFF) == knife_code ? 1 : 0;
    state.step_time_us = fields[10];
    state.ms_since_jump = from_bits(fields[11]);
    state.slide_left_ms = from_bits(fields[12]);
    state.ms_since_step = from_bits(fields[13]);
    state.weapon_timer = from_bits(fields[14]);
    state.ms_since_jump_press = from_bits(fields[15]);
    return state;
}

EntityFields pack_entity_flags(const EntityState& entity) {
    EntityFields fields{};
    fields[0] = bits(entity.origin.x);
    fields[1] = bits(entity.origin.y);
    fields[2] = bits(entity.origin.z);
    fields[3] = bits(entity.velocity.x);
    fields[4] = bits(entity.velocity.y);
    fields[5] = bits(entity.velocity.z);
    fields[6] = bits(entity.yaw);
    fields[7] = bits(entity.pitch);
    fields[8] = bit_if(entity.crouched, 0) | bit_if(entity.on_ground, 1) | bit_if(entity.firing, 2) |
                bit_if(entity.in_fight, 3) | bit_if(entity.dead, 4) | pack_sign(entity.move_forward) << 5 |
                pack_sign(entity.move_side) << 7 | weapon_code(entity.knife) << 9 |
                std::uint32_t{entity.weapon_state & 3u} << 13 | bit_if(entity.last_knife_stab, 15) |
                std::uint32_t{entity.knife_attacks} << 16;
    fields[9] = entity.lag_us;
    return fields;
}

EntityState unpack_entity_flags(std::uint8_t slot, const EntityFields& fields) {
    EntityState entity;
    entity.slot = slot;
    entity.origin = take_vec(fields, 0);
    entity.velocity = take_vec(fields, 3);
    entity.yaw = from_bits(fields[6]);
    entity.pitch = from_bits(fields[7]);
    const std::uint32_t flags = fields[8];
    entity.crouched = has_bit(flags, 0);
    entity.on_ground = has_bit(flags, 1);
    entity.firing = has_bit(flags, 2);
    entity.in_fight = has_bit(flags, 3);
    entity.dead = has_bit(flags, 4);
    entity.move_forward = unpack_sign((flags >> 5) & 3);
    entity.move_side = unpack_sign((flags >> 7) & 3);
    entity.knife = ((flags >> 9) & 0xF) == knife_code;
    const std::uint32_t weapon_state = (flags >> 13) & 3;
    entity.weapon_state = static_cast<std::uint8_t>(weapon_state == 3 ? 0 : weapon_state);
    entity.last_knife_stab = has_bit(flags, 15);
    entity.knife_attacks = static_cast<std::uint8_t>(flags >> 16);
    entity.lag_us = fields[9];
    return entity;
}

std::vector<std::uint8_t> write_snapshot(const Snapshot& snapshot, const Snapshot* base) {
    std::vector<std::uint8_t> out;
    write_snapshot_into(out, snapshot, base);
    return out;
}

void write_snapshot_into(std::vector<std::uint8_t>& out, const Snapshot& snapshot, const Snapshot* base,
                         const EntityFields* packed_by_slot) {
    const std::size_t entity_count = std::min(snapshot.entities.size(), max_list_length);
    const std::size_t item_count = std::min(snapshot.items.size(), max_list_length);
    const std::size_t bound = snapshot_size_bound(snapshot);
    out.clear();
    out.reserve(bound);
    write_header(out, snapshot, base);
    // The rest is written in place, in room for every word, then cut to
    // what was written.
    const std::size_t header_end = out.size();
    out.resize(bound);
    std::uint8_t* at = out.data() + header_end;

    const PlayerFields player = pack_player_flags(snapshot.player);
    if (base) {
        const PlayerFields base_player = pack_player_flags(base->player);
        at = put_group(at, player, &base_player);
    } else {
        at = put_group<player_field_count>(at, player, nullptr);
    }

    const BaseEntities base_entities(base);
    *at++ = static_cast<std::uint8_t>(entity_count);
    for (std::size_t i = 0; i < entity_count; ++i) {
        const EntityState& entity = snapshot.entities[i];
        *at++ = entity.slot;
        const EntityState* base_entity = base_entities.of(entity.slot);
        const EntityFields fields = packed_by_slot ? packed_by_slot[entity.slot] : pack_entity_flags(entity);
        if (base_entity) {
            const EntityFields base_fields = pack_entity_flags(*base_entity);
            at = put_group(at, fields, &base_fields);
        } else {
            at = put_group<entity_field_count>(at, fields, nullptr);
        }
    }

    *at++ = static_cast<std::uint8_t>(item_count);
    for (std::size_t i = 0; i < item_count; ++i) {
        const SnapshotItem& item = snapshot.items[i];
        const auto health = static_cast<std::uint16_t>(std::max<std::int16_t>(item.health, 0));
        at[0] = item.slot;
        at[1] = static_cast<std::uint8_t>(health);
        at[2] = static_cast<std::uint8_t>(health >> 8);
        at[3] = optional_percent(item.accuracy);
        at += 4;
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
}

SnapshotSizes snapshot_coded_sizes(const Snapshot& snapshot, const Snapshot* base) {
    SnapshotSizes sizes;
    std::size_t player_words = player_field_count;
    if (base) {
        const PlayerFields fields = pack_player_flags(snapshot.player);
        const PlayerFields base_fields = pack_player_flags(base->player);
        player_words = 0;
        for (std::size_t i = 0; i < player_field_count; ++i) player_words += fields[i] != base_fields[i] ? 1u : 0u;
    }
    const std::size_t item_count = std::min(snapshot.items.size(), max_list_length);
    sizes.bare = snapshot_header_size + 2 + 4 * player_words + 1 + 1 + 4 * item_count;

    const BaseEntities base_entities(base);
    sizes.entities.reserve(snapshot.entities.size());
    for (const EntityState& entity : snapshot.entities) {
        const EntityState* base_entity = base_entities.of(entity.slot);
        std::size_t words = entity_field_count;
        if (base_entity) {
            const EntityFields fields = pack_entity_flags(entity);
            const EntityFields base_fields = pack_entity_flags(*base_entity);
            words = 0;
            for (std::size_t i = 0; i < entity_field_count; ++i) words += fields[i] != base_fields[i] ? 1u : 0u;
        }
        sizes.entities.push_back(1 + 2 + 4 * words);
    }
    return sizes;
}

std::size_t snapshot_size_bound(const Snapshot& snapshot) {
    const std::size_t entity_count = std::min(snapshot.entities.size(), max_list_length);
    const std::size_t item_count = std::min(snapshot.items.size(), max_list_length);
    return snapshot_header_size + 2 + 4 * player_field_count + 1 + entity_count * (3 + 4 * entity_field_count) + 1 +
           4 * item_count;
}

const Snapshot* find_snapshot(const SnapshotHistory& history, std::uint32_t seq) {
    auto found = std::ranges::find(history.rbegin(), history.rend(), seq, &Snapshot::seq);
    return found == history.rend() ? nullptr : &*found;
}

std::optional<Snapshot> read_snapshot(SnapshotHistory& history, std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    if (bytes.size() < 10 || *reader.u8() != snapshot_tag) return std::nullopt;
    Snapshot snapshot;
    snapshot.seq = *reader.u32();
    const bool has_base = *reader.u8() != 0;
    const std::uint32_t base_seq = *reader.u32();
    const Snapshot* base = nullptr;
    if (has_base) {
        base = find_snapshot(history, base_seq);
        if (!base) return std::nullopt;
    }
    if (bytes.size() < snapshot_header_size) return std::nullopt;
    read_header_fields(reader, snapshot);

    std::optional<PlayerFields> base_player;
    if (base) base_player = pack_player_flags(base->player);
    std::optional<PlayerFields> player = read_player_delta(reader, base_player ? &*base_player : nullptr);
    if (!player) return std::nullopt;
    snapshot.player = unpack_player_flags(*player);

    if (!read_entities(reader, base, snapshot)) return std::nullopt;
    if (!read_items(reader, snapshot)) return std::nullopt;

    store_in_history(history, snapshot);
    return snapshot;
}

}  // namespace varlo
