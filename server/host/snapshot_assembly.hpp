#pragma once

// Building and sending each client's snapshot from the visible lists.
// Entry points: entity_candidates, client_snapshot, send_snapshot,
// assemble_and_send_snapshots.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "common/console.hpp"
#include "game/game_rules.hpp"
#include "game/wire.hpp"
#include "server/sim/game_state.hpp"
#include "server/sim/snapshot_contents.hpp"
#include "server/host/host.hpp"
#include "server/sim/visible_lists.hpp"

namespace varlo {

// The entity of every player, in slot order, as it goes into the snapshots
// of one pass; a slot that does not fit a snapshot's slot byte is left out.
std::vector<EntityState> entity_candidates(const GameState& state);

// What the client in `client` is sent this pass, not yet coded; none for a
// client that neither plays nor spectates. A player sees from its own eye,
// a spectator from the eye of the player it follows (whose numbers and
// visible list it then gets) or from its free camera; either way its own
// movement state and last applied command come back to it.
std::optional<Snapshot> client_snapshot(const Host& host, const GameState& state, const VisibleLists& lists,
                                        std::span<const EntityState> candidates, const GameRules& rules,
                                        const PassPvs& pvs, std::size_t client);

// Codes the snapshot against the one the client acknowledged while the ring
// of the last 64 sent still holds it, else in full; adds it to the ring and
// sends it as the unreliable part of one data packet.
// The snapshot's bytes against `base`, at most `room` long when its entities
// allow: when the whole does not fit, the entities nearest the viewer are
// kept, as many as fit, and the rest left out of `snapshot` too.
std::vector<std::uint8_t> fitted_snapshot_bytes(Snapshot& snapshot, const Snapshot* base, std::size_t room);

void send_snapshot(Host& host, std::size_t client, Snapshot snapshot, Instant now);

// After the world ticks of a pass: updates the visible lists, then sends
// every connected client that plays or spectates its snapshot, in slot
// order. Returns the pass's entities for the server demo.
std::vector<EntityState> assemble_and_send_snapshots(Host& host, const GameState& state, VisibleLists& lists,
                                                     const Console& console, Instant now);

}  // namespace varlo
