/*
 * Builds one viewer-independent snapshot by copying the given entities and looking up each one's
 * player by slot for the item list.
 */
#include "server/host/server_demo_snapshot.hpp"

#include <algorithm>
#include <cstdint>

#include "server/host/spectating.hpp"

namespace varlo {

Snapshot server_demo_snapshot(const GameState& game, std::span<const EntityState> entities) {
    Snapshot snapshot;
    snapshot.seq = static_cast<std::uint32_t>(game.tick_count);
    snapshot.time_us = game_time_us(game.clock);
    const Vec3 camera_origin = game.world.spawns.empty() ? Vec3{} : game.world.spawns.front().origin;
    snapshot.player = camera_at_origin(camera_origin, 0);
    snapshot.entities.assign(entities.begin(), entities.end());
    for (const EntityState& entity : entities) {
        const Player* shown = player(game, entity.slot);
        if (shown == nullptr) continue;
        // Health is clamped before the narrowing cast, which would otherwise change large values:
        // -20 is stored as 0 and 40000 as 32767.
        snapshot.items.push_back(SnapshotItem{
            .slot = entity.slot,
            .health = static_cast<std::int16_t>(std::clamp<std::int32_t>(shown->health, 0, 32767)),
            .accuracy = lg_accuracy(*shown),
        });
    }
    return snapshot;
}

}  // namespace varlo
