#include "server/host/snapshot_assembly.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <variant>

#include "net/connection.hpp"
#include "net/handshake.hpp"
#include "net/server_sending.hpp"
#include "server/sim/snapshot_contents.hpp"
#include "server/sim/tick_rate.hpp"

namespace varlo {
namespace {

// The viewpoint of a client that plays or spectates.
std::optional<Viewpoint> viewpoint_of(const Host& host, const GameState& state, std::size_t client) {
    if (player(state, client) != nullptr) return PlayerViewpoint{client};
    const SpectatorState& spectator = host.clients[client].spectator;
    if (spectator.mode == SpectatorMode::none) return std::nullopt;
    if (spectator.mode == SpectatorMode::following && player(state, spectator.target) != nullptr) {
        return PlayerViewpoint{spectator.target};
    }
    return CameraViewpoint{spectator.camera};
}

// Both lists are in increasing slot order.
void add_selected_entities(Snapshot& snapshot, std::span<const EntityState> candidates,
                           const std::vector<std::uint64_t>& selected) {
    // Room for every candidate, so that a refilled snapshot grows at most
    // once.
    snapshot.entities.reserve(candidates.size());
    std::size_t at = 0;
    for (const std::uint64_t slot : selected) {
        while (at < candidates.size() && candidates[at].slot < slot) ++at;
        if (at < candidates.size() && candidates[at].slot == slot) snapshot.entities.push_back(candidates[at]);
    }
}

// The item of the player in `slot` in this pass: found once per pass when
// the pass keeps a table of them (`items`, one entry per slot), else each
// time.
SnapshotItem item_of(std::uint64_t slot, const Player& seen, std::vector<std::optional<SnapshotItem>>* items) {
    if (items == nullptr || slot >= items->size()) return snapshot_item(slot, seen);
    std::optional<SnapshotItem>& found = (*items)[slot];
    if (!found) found = snapshot_item(slot, seen);
    return *found;
}

void add_visible_players(Snapshot& snapshot, const GameState& state, const VisibleLists& lists,
                         std::uint64_t viewer_slot, std::vector<std::optional<SnapshotItem>>* items) {
    if (viewer_slot >= lists.by_slot.size()) return;
    for (const std::uint64_t slot : lists.by_slot[viewer_slot]) {
        const Player* seen = player(state, slot);
        if (seen != nullptr && slot <= std::numeric_limits<std::uint8_t>::max()) {
            snapshot.items.push_back(item_of(slot, *seen, items));
        }
    }
}

// Every field as a new snapshot has it, the lists emptied but their storage
// kept.
void reset_keeping_storage(Snapshot& snapshot) {
    std::vector<EntityState> entities = std::move(snapshot.entities);
    std::vector<SnapshotItem> items = std::move(snapshot.items);
    entities.clear();
    items.clear();
    snapshot = Snapshot{};
    snapshot.entities = std::move(entities);
    snapshot.items = std::move(items);
}

// A snapshot to fill: one that left a client's ring, else a new one.
Snapshot spare_snapshot(SnapshotStorage& storage) {
    if (storage.spares.empty()) return {};
    Snapshot spare = std::move(storage.spares.back());
    storage.spares.pop_back();
    return spare;
}

// The viewer whose visible list a client's snapshot carries, if any.
std::optional<std::uint64_t> list_viewer(const Viewpoint& viewpoint) {
    if (const auto* seen_from = std::get_if<PlayerViewpoint>(&viewpoint)) return seen_from->slot;
    return std::nullopt;
}

// client_snapshot into `snapshot` (every field set) but for its visible
// players, which come from the list of the returned viewer; none for a
// client that gets no snapshot. `selected` is the storage the selection is
// made in.
std::optional<std::optional<std::uint64_t>> fill_snapshot_but_items(
    Snapshot& snapshot, const Host& host, const GameState& state, std::span<const EntityState> candidates,
    const GameRules& rules, const PassPvs& pvs, std::size_t client, std::vector<std::uint64_t>& selected) {
    const std::optional<Viewpoint> viewpoint = viewpoint_of(host, state, client);
    if (!viewpoint) return std::nullopt;
    reset_keeping_storage(snapshot);
    snapshot.seq = static_cast<std::uint32_t>(state.tick_count);
    snapshot.time_us = game_time_us(state.clock);
    if (const Player* own = player(state, client)) {
        snapshot.ack = own->last_cmd_number;
        snapshot.player = own->move;
    } else {
        snapshot.ack = host.clients[client].spectator.last_command;
        snapshot.player = host.clients[client].spectator.camera;
    }
    const std::optional<std::uint64_t> viewer = list_viewer(*viewpoint);
    if (viewer) fill_viewer_header(snapshot, state, *player(state, *viewer));
    select_players_into(selected, state, client, *viewpoint, rules, pvs);
    add_selected_entities(snapshot, candidates, selected);
    return viewer;
}

// The bytes the client is sent go into `out`.
// The bytes the client is sent go into `out`; `packed_by_slot` as
// write_snapshot_into takes it.
void fit_snapshot_bytes(std::vector<std::uint8_t>& out, Snapshot& snapshot, const Snapshot* base, std::size_t room,
                        const EntityFields* packed_by_slot) {
    // Most snapshots fit whole: coded once, they are done.
    write_snapshot_into(out, snapshot, base, packed_by_slot);
    if (snapshot.entities.empty() || out.size() <= room) return;
    // The bytes are those without entities plus each coded entity's own, so
    // the most entities that fit, nearest first, are counted off the sizes,
    // and the snapshot is coded once more.
    const SnapshotSizes sizes = snapshot_coded_sizes(snapshot, base);
    struct Kept {
        EntityState entity;
        std::size_t size;
    };
    std::vector<Kept> nearest;
    nearest.reserve(snapshot.entities.size());
    for (std::size_t i = 0; i < snapshot.entities.size(); ++i) {
        nearest.push_back({snapshot.entities[i], sizes.entities[i]});
    }
    const Vec3 eye = snapshot.player.origin;
    const auto distance_squared = [&](const Kept& kept) {
        const float dx = kept.entity.origin.x - eye.x;
        const float dy = kept.entity.origin.y - eye.y;
        const float dz = kept.entity.origin.z - eye.z;
        return dx * dx + dy * dy + dz * dz;
    };
    std::ranges::stable_sort(nearest, [&](const Kept& a, const Kept& b) {
        return distance_squared(a) < distance_squared(b);
    });
    // Fewer than all, since all do not fit.
    std::size_t fits = 0;
    std::size_t total = sizes.bare;
    while (fits + 1 < nearest.size() && total + nearest[fits].size <= room) total += nearest[fits++].size;
    std::vector<EntityState> kept;
    kept.reserve(fits);
    for (std::size_t i = 0; i < fits; ++i) kept.push_back(nearest[i].entity);
    std::ranges::sort(kept, {}, &EntityState::slot);
    snapshot.entities = std::move(kept);
    write_snapshot_into(out, snapshot, base, packed_by_slot);
}

// find_snapshot(ring.sent, seq), read off the ring's sequence numbers.
const Snapshot* newest_sent(const SnapshotAck& ring, std::uint32_t seq) {
    for (std::size_t i = ring.sent_seqs.size(); i-- > 0;) {
        if (ring.sent_seqs[i] == seq) return &ring.sent[i];
    }
    return nullptr;
}

// send_snapshot with the entities' fields of the pass, if found.
void send_snapshot_packed(Host& host, std::size_t client, Snapshot snapshot, Instant now,
                          const EntityFields* packed_by_slot) {
    SnapshotAck& ring = host.clients[client].snapshots;
    SnapshotStorage& storage = host.snapshot_storage;
    const Snapshot* base = ring.has_ack != 0 ? newest_sent(ring, ring.acked) : nullptr;
    std::size_t room = 0;
    if (host.net.is_occupied(client)) {
        const std::size_t used = empty_packet_size + window_bytes(*host.net.connections[client]);
        room = used < max_datagram_size ? max_datagram_size - used : 0;
    }
    // What the client is sent is what it may later acknowledge as a base.
    fit_snapshot_bytes(storage.bytes, snapshot, base, room, packed_by_slot);
    ring.sent_seqs.push_back(snapshot.seq);
    ring.sent.push_back(std::move(snapshot));
    // The snapshot that leaves the ring is filled again for a later client.
    while (ring.sent.size() > snapshot_history_size) {
        storage.spares.push_back(std::move(ring.sent.front()));
        ring.sent.pop_front();
        ring.sent_seqs.pop_front();
    }
    send_unreliable(host.net, client, PacketFlags::None, storage.bytes, now);
}

// About when the pass after the next multiple of the list interval will
// start, if every pass runs one tick.
Instant next_rebuild_expected(const GameState& state, const Console& console, Instant now) {
    const std::uint64_t ahead = fight_lock_list_interval - state.tick_count % fight_lock_list_interval;
    return now + static_cast<std::int64_t>(ahead) * tick_interval(tick_rate(console[state.cvars.tickrate].number));
}

}  // namespace

std::vector<EntityState> entity_candidates(const GameState& state) {
    std::vector<EntityState> candidates;
    const std::size_t coded_slots = std::min<std::size_t>(state.players.size(), 256);
    for (std::size_t slot = 0; slot < coded_slots; ++slot) {
        if (const Player* each = player(state, slot)) {
            candidates.push_back(entity_state(static_cast<std::uint8_t>(slot), *each));
        }
    }
    return candidates;
}

std::optional<Snapshot> client_snapshot(const Host& host, const GameState& state, const VisibleLists& lists,
                                        std::span<const EntityState> candidates, const GameRules& rules,
                                        const PassPvs& pvs, std::size_t client) {
    Snapshot snapshot;
    std::vector<std::uint64_t> selected;
    const std::optional<std::optional<std::uint64_t>> viewer =
        fill_snapshot_but_items(snapshot, host, state, candidates, rules, pvs, client, selected);
    if (!viewer) return std::nullopt;
    if (*viewer) add_visible_players(snapshot, state, lists, **viewer, nullptr);
    return snapshot;
}

std::vector<std::uint8_t> fitted_snapshot_bytes(Snapshot& snapshot, const Snapshot* base, std::size_t room) {
    std::vector<std::uint8_t> bytes;
    fit_snapshot_bytes(bytes, snapshot, base, room, nullptr);
    return bytes;
}

void send_snapshot(Host& host, std::size_t client, Snapshot snapshot, Instant now) {
    send_snapshot_packed(host, client, std::move(snapshot), now, nullptr);
}

std::vector<EntityState> assemble_and_send_snapshots(Host& host, const GameState& state, VisibleLists& lists,
                                                     const Console& console, Instant now) {
    const GameRules rules = game_rules_from_cvars(state.cvars.rules, console);
    const auto shared_pvs = std::make_shared<const PassPvs>(pass_pvs(state));
    const PassPvs& pvs = *shared_pvs;
    // Helper threads trace the visible lists, when due, while this thread
    // fills in everything else of every snapshot.
    start_visible_lists_update(lists, state, host.clients.size(), rules, shared_pvs,
                               next_rebuild_expected(state, console, now));
    std::vector<EntityState> candidates = entity_candidates(state);
    SnapshotStorage& storage = host.snapshot_storage;
    // Every snapshot's entities are candidates, coded against bases from
    // their fields.
    storage.packed.resize(std::numeric_limits<std::uint8_t>::max() + 1u);
    for (const EntityState& each : candidates) storage.packed[each.slot] = pack_entity_flags(each);
    storage.items.assign(std::min<std::size_t>(state.players.size(), std::numeric_limits<std::uint8_t>::max() + 1u),
                         std::nullopt);
    storage.filled.clear();
    const std::size_t clients = std::min(host.clients.size(), host.slot_count());
    for (std::size_t client = 0; client < clients; ++client) {
        if (!host.net.is_occupied(client)) continue;
        Snapshot snapshot = spare_snapshot(storage);
        const std::optional<std::optional<std::uint64_t>> viewer =
            fill_snapshot_but_items(snapshot, host, state, candidates, rules, pvs, client, storage.selected);
        if (!viewer) {
            storage.spares.push_back(std::move(snapshot));
            continue;
        }
        storage.filled.push_back({client, *viewer, std::move(snapshot)});
    }
    finish_visible_lists_update(lists, state);

    const HeldSends one_batch{host.net.socket};
    for (FilledSnapshot& each : storage.filled) {
        if (each.viewer) add_visible_players(each.snapshot, state, lists, *each.viewer, &storage.items);
        send_snapshot_packed(host, each.client, std::move(each.snapshot), now, storage.packed.data());
    }
    storage.filled.clear();
    return candidates;
}

}  // namespace varlo
