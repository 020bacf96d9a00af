#include "server/host/snapshot_assembly.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <variant>

#include "net/connection.hpp"
#include "net/handshake.hpp"
#include "net/server_sending.hpp"
#include "server/sim/snapshot_contents.hpp"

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
    snapshot.entities.reserve(selected.size());
    std::size_t at = 0;
    for (const std::uint64_t slot : selected) {
        while (at < candidates.size() && candidates[at].slot < slot) ++at;
        if (at < candidates.size() && candidates[at].slot == slot) snapshot.entities.push_back(candidates[at]);
    }
}

void add_visible_players(Snapshot& snapshot, const GameState& state, const VisibleLists& lists,
                         std::uint64_t viewer_slot) {
    if (viewer_slot >= lists.by_slot.size()) return;
    for (const std::uint64_t slot : lists.by_slot[viewer_slot]) {
        const Player* seen = player(state, slot);
        if (seen != nullptr && slot <= std::numeric_limits<std::uint8_t>::max()) {
            snapshot.items.push_back(snapshot_item(slot, *seen));
        }
    }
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
    const std::optional<Viewpoint> viewpoint = viewpoint_of(host, state, client);
    if (!viewpoint) return std::nullopt;
    Snapshot snapshot;
    snapshot.seq = static_cast<std::uint32_t>(state.tick_count);
    snapshot.time_us = game_time_us(state.clock);
    if (const Player* own = player(state, client)) {
        snapshot.ack = own->last_cmd_number;
        snapshot.player = own->move;
    } else {
        snapshot.ack = host.clients[client].spectator.last_command;
        snapshot.player = host.clients[client].spectator.camera;
    }
    if (const auto* seen_from = std::get_if<PlayerViewpoint>(&*viewpoint)) {
        fill_viewer_header(snapshot, state, *player(state, seen_from->slot));
        add_visible_players(snapshot, state, lists, seen_from->slot);
    }
    add_selected_entities(snapshot, candidates, select_players(state, client, *viewpoint, rules, pvs));
    return snapshot;
}

std::vector<std::uint8_t> fitted_snapshot_bytes(Snapshot& snapshot, const Snapshot* base, std::size_t room) {
    if (snapshot.entities.empty() || snapshot_size_bound(snapshot) <= room) return write_snapshot(snapshot, base);
    // The bytes are those without entities plus each coded entity's own, so
    // whether the whole fits, and else the most entities that fit, nearest
    // first, are counted off the sizes, and the snapshot is coded once.
    const SnapshotSizes sizes = snapshot_coded_sizes(snapshot, base);
    const std::size_t coded_count = std::min<std::size_t>(snapshot.entities.size(), 255);
    std::size_t whole = sizes.bare;
    for (std::size_t i = 0; i < coded_count; ++i) whole += sizes.entities[i];
    if (whole <= room) return write_snapshot(snapshot, base);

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
    return write_snapshot(snapshot, base);
}

void send_snapshot(Host& host, std::size_t client, Snapshot snapshot, Instant now) {
    SnapshotAck& ring = host.clients[client].snapshots;
    const Snapshot* base = ring.has_ack != 0 ? find_snapshot(ring.sent, ring.acked) : nullptr;
    std::size_t room = 0;
    if (host.net.is_occupied(client)) {
        const std::size_t used = empty_packet_size + window_bytes(*host.net.connections[client]);
        room = used < max_datagram_size ? max_datagram_size - used : 0;
    }
    // What the client is sent is what it may later acknowledge as a base.
    const std::vector<std::uint8_t> bytes = fitted_snapshot_bytes(snapshot, base, room);
    ring.sent.push_back(std::move(snapshot));
    while (ring.sent.size() > snapshot_history_size) ring.sent.pop_front();
    send_unreliable(host.net, client, PacketFlags::None, bytes, now);
}

std::vector<EntityState> assemble_and_send_snapshots(Host& host, const GameState& state, VisibleLists& lists,
                                                     const Console& console, Instant now) {
    const GameRules rules = game_rules_from_cvars(state.cvars.rules, console);
    const PassPvs pvs = pass_pvs(state);
    update_visible_lists(lists, state, host.clients.size(), rules, pvs);
    std::vector<EntityState> candidates = entity_candidates(state);
    const std::size_t clients = std::min(host.clients.size(), host.slot_count());
    const HeldSends one_batch{host.net.socket};
    for (std::size_t client = 0; client < clients; ++client) {
        if (!host.net.is_occupied(client)) continue;
        std::optional<Snapshot> snapshot = client_snapshot(host, state, lists, candidates, rules, pvs, client);
        if (snapshot) send_snapshot(host, client, std::move(*snapshot), now);
    }
    return candidates;
}

}  // namespace varlo
