#pragma once

// The game's messages on the wire: input messages (client to server) and
// snapshots (server to client, coded against an acknowledged base), each with
// its writer and its reader that refuses anything malformed. Pure functions
// over bytes; snapshot history is passed in.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "common/byte_coding.hpp"
#include "game/move_records.hpp"

namespace varlo {

// ---- Input messages: client to server, one per packet ----

// Every command the server has not confirmed yet, resent until a snapshot
// acknowledges it.
struct InputMessage {
    std::uint64_t antilag_time = 0;     // game time in µs of the world the client showed; 0 asks for no rewind
    std::optional<std::uint32_t> ack;   // the newest snapshot the client has stored
    std::vector<NumberedCmd> commands;  // oldest first

    friend bool operator==(const InputMessage&, const InputMessage&) = default;
};

inline constexpr std::size_t input_message_header_size = 15;
inline constexpr std::size_t input_command_size = 20;
// The count is one byte; the writer keeps the newest commands beyond it.
inline constexpr std::size_t max_written_commands = 255;
// The server ignores a message that promises more.
inline constexpr std::size_t max_accepted_commands = 16;

std::vector<std::uint8_t> write_input_message(const InputMessage& message);

// The server's reading: none for a message it does not accept.
std::optional<InputMessage> read_input_message(std::span<const std::uint8_t> bytes);

// ---- Snapshots: server to client after every tick ----

// The client's own player, or its spectator camera.
using PlayerState = MoveState;

// One other player as the client sees it.
struct EntityState {
    std::uint8_t slot = 0;
    Vec3 origin;
    Vec3 velocity;
    float yaw = 0;
    float pitch = 0;
    bool crouched = false;
    bool on_ground = false;
    bool firing = false;  // the beam is drawn
    bool in_fight = false;
    bool dead = false;
    std::int8_t move_forward = 0;  // -1, 0 or 1
    std::int8_t move_side = 0;     // -1, 0 or 1
    bool knife = false;
    std::uint8_t weapon_state = 0;  // 0 ready, 1 putting away, 2 raising
    bool last_knife_stab = false;
    std::uint8_t knife_attacks = 0;
    std::uint32_t lag_us = 0;

    friend bool operator==(const EntityState&, const EntityState&) = default;
};

// The health and accuracy of a player that the viewpoint player can see.
struct SnapshotItem {
    std::uint8_t slot = 0;
    std::int16_t health = 0;  // 0 to 32767
    std::optional<std::uint8_t> accuracy;

    friend bool operator==(const SnapshotItem&, const SnapshotItem&) = default;
};

struct Snapshot {
    std::uint32_t seq = 0;
    std::uint64_t time_us = 0;
    std::uint32_t ack = 0;  // the newest input command the server has run for this client
    std::int16_t health = 0;
    std::int16_t hits = 0;
    std::optional<std::uint8_t> opponent;
    std::uint32_t damage_dealt = 0;
    std::optional<std::uint8_t> last_hit;
    std::uint8_t knife_attacks = 0;
    std::optional<std::uint8_t> lg_accuracy;        // percent
    std::optional<std::uint8_t> fight_accuracy;     // percent
    std::optional<std::uint8_t> opponent_accuracy;  // percent
    std::uint8_t fights_ended = 0;
    std::uint8_t fight_result = 0;
    bool fight_ranked = false;
    PlayerState player;
    std::vector<EntityState> entities;  // slot order
    std::vector<SnapshotItem> items;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

inline constexpr std::size_t player_field_count = 16;
inline constexpr std::size_t entity_field_count = 10;
inline constexpr std::size_t snapshot_header_size = 39;
using PlayerFields = std::array<std::uint32_t, player_field_count>;
using EntityFields = std::array<std::uint32_t, entity_field_count>;

// The last snapshots received (or sent), oldest first.
using SnapshotHistory = std::deque<Snapshot>;
inline constexpr std::size_t snapshot_history_size = 64;

// Weapon codes on the wire.
inline constexpr std::uint32_t knife_code = 1;
inline constexpr std::uint32_t lightning_gun_code = 6;

// A group's change mask (bit i: no base, or word i differs from the base's
// bit pattern, so -0.0 and 0.0 differ), then the changed words.
void write_delta_fields(std::vector<std::uint8_t>& out, std::span<const std::uint32_t> fields,
                        std::optional<std::span<const std::uint32_t>> base);

// A group read against its base; a word left out without a base, or a group
// cut short, fails. Mask bits above the field count are ignored.
std::optional<PlayerFields> read_player_delta(ByteReader& reader, const PlayerFields* base);
std::optional<EntityFields> read_entity_delta(ByteReader& reader, const EntityFields* base);

// A state to and from its field words (floats as bit patterns, the flags
// packed into one word). The entity's slot travels outside its fields.
PlayerFields pack_player_flags(const PlayerState& state);
PlayerState unpack_player_flags(const PlayerFields& fields);
EntityFields pack_entity_flags(const EntityState& entity);
EntityState unpack_entity_flags(std::uint8_t slot, const EntityFields& fields);

// The snapshot coded against its base: the player's and each entity's fields
// as changes from the base's (an entity the base lacks goes in full); items
// always in full. Without a base every field is sent.
std::vector<std::uint8_t> write_snapshot(const Snapshot& snapshot, const Snapshot* base);

// The same bytes in place of `out`'s, keeping its storage: for a sender that
// codes a snapshot for every client on every pass. `packed_by_slot`, when
// given, holds 256 entries, by slot, with pack_entity_flags of the entity of
// that slot for every slot the snapshot's entities have: found once for the
// many snapshots that share their entities.
void write_snapshot_into(std::vector<std::uint8_t>& out, const Snapshot& snapshot, const Snapshot* base,
                         const EntityFields* packed_by_slot = nullptr);

// How long write_snapshot's bytes against `base` are, in parts: those the
// snapshot has without its entities, and what each entity adds (its slot
// byte, its change mask and its changed words), in list order. The bytes are
// `bare` plus the sizes of the first 255 entities (the most a list holds).
struct SnapshotSizes {
    std::size_t bare = 0;
    std::vector<std::size_t> entities;
};
SnapshotSizes snapshot_coded_sizes(const Snapshot& snapshot, const Snapshot* base);

// The longest write_snapshot's bytes of this snapshot can be, whatever the
// base: every word sent.
std::size_t snapshot_size_bound(const Snapshot& snapshot);

// Whether a sequence number is the same as `newest` or ahead of it, counting
// modulo 2^32 (up to half the range ahead), so the order survives wrapping.
bool snapshot_not_older(std::uint32_t seq, std::uint32_t newest);

// The newest snapshot in the history with that sequence number.
const Snapshot* find_snapshot(const SnapshotHistory& history, std::uint32_t seq);

// Decodes a snapshot against the base it names in the history; none when the
// bytes are malformed or the base is no longer held. A snapshot not older
// than the newest stored one is added to the history (at most 64 kept).
std::optional<Snapshot> read_snapshot(SnapshotHistory& history, std::span<const std::uint8_t> bytes);

}  // namespace varlo
