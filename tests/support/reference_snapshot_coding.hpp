/*
 * Gives tests a slow but simple model of snapshot coding, together with input to run it on. The
 * writer appends header, player, entities and items in a fixed order, coding player and entities
 * against a base when there is one. The fitting function calls that writer repeatedly and changes
 * the snapshot it is given, leaving in it the entities that the returned bytes describe. The
 * generator keeps one moving world across passes and records what is in view, so neighbouring
 * snapshots differ a little, as delta coding expects.
 */
#pragma once

// A snapshot's bytes written out plainly as the wire coding defines them,
// and the plain way of fitting a crowded snapshot into a datagram: try
// counts of the nearest entities, halving the range, coding the whole
// snapshot each time. The game's coder and the server's fitting must give
// exactly these bytes; the equivalence tests compare against them. Shares
// only the field packing and the group coding with the game.
//
// Entry points: reference_write_snapshot, reference_fitted_snapshot_bytes,
// random_snapshot_play (a recorded-looking run of snapshots to code).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "common/byte_coding.hpp"
#include "game/wire.hpp"

namespace varlo::testing {

// 255 stands for no value, so a stored 255 can't be told apart from an empty one.
inline std::uint8_t reference_optional(std::optional<std::uint8_t> value) { return value.value_or(255); }
// Capping at 100 keeps real values clear of the 255 that means none: 119 is written as 100.
inline std::uint8_t reference_percent(std::optional<std::uint8_t> value) {
    return value ? std::min<std::uint8_t>(*value, 100) : 255;
}

// A null base means a full snapshot: the base flag and base number are written as 0 and every
// field group is coded without a reference.
inline std::vector<std::uint8_t> reference_write_snapshot(const Snapshot& snapshot, const Snapshot* base) {
    std::vector<std::uint8_t> out;
    append_u8(out, 1);
    append_u32(out, snapshot.seq);
    append_u8(out, base ? 1 : 0);
    append_u32(out, base ? base->seq : 0);
    append_u64(out, snapshot.time_us);
    append_u32(out, snapshot.ack);
    // Negative health keeps its bit pattern, so -7 is written as 65529. Item health below is
    // clamped to 0 instead.
    append_u16(out, static_cast<std::uint16_t>(snapshot.health));
    append_u16(out, static_cast<std::uint16_t>(snapshot.hits));
    append_u8(out, reference_optional(snapshot.opponent));
    append_u32(out, snapshot.damage_dealt);
    append_u8(out, reference_optional(snapshot.last_hit));
    append_u8(out, snapshot.knife_attacks);
    append_u8(out, reference_percent(snapshot.lg_accuracy));
    append_u8(out, reference_percent(snapshot.fight_accuracy));
    append_u8(out, reference_percent(snapshot.opponent_accuracy));
    append_u8(out, snapshot.fights_ended);
    append_u8(out, snapshot.fight_result);
    append_u8(out, snapshot.fight_ranked ? 1 : 0);

    const PlayerFields player = pack_player_flags(snapshot.player);
    if (base) {
        const PlayerFields base_player = pack_player_flags(base->player);
        write_delta_fields(out, player, std::span<const std::uint32_t>(base_player));
    } else {
        write_delta_fields(out, player, std::nullopt);
    }

    // The count has to fit one byte. A snapshot with 256 entities loses its last one, and the loop
    // must use the same capped number or the count would not match what follows.
    const std::size_t entities = std::min<std::size_t>(snapshot.entities.size(), 255);
    append_u8(out, static_cast<std::uint8_t>(entities));
    for (std::size_t i = 0; i < entities; ++i) {
        const EntityState& entity = snapshot.entities[i];
        append_u8(out, entity.slot);
        // The base's first entity with the same slot.
        const EntityState* base_entity = nullptr;
        // Matching goes by slot and not by position, because entities come and go between
        // snapshots. One that the base lacks is coded in full, even though the snapshot as a whole
        // has a base.
        if (base) {
            for (const EntityState& each : base->entities) {
                if (each.slot == entity.slot) {
                    base_entity = &each;
                    break;
                }
            }
        }
        const EntityFields fields = pack_entity_flags(entity);
        if (base_entity) {
            const EntityFields base_fields = pack_entity_flags(*base_entity);
            write_delta_fields(out, fields, std::span<const std::uint32_t>(base_fields));
        } else {
            write_delta_fields(out, fields, std::nullopt);
        }
    }

    const std::size_t items = std::min<std::size_t>(snapshot.items.size(), 255);
    append_u8(out, static_cast<std::uint8_t>(items));
    for (std::size_t i = 0; i < items; ++i) {
        append_u8(out, snapshot.items[i].slot);
        append_u16(out, static_cast<std::uint16_t>(std::max<std::int16_t>(snapshot.items[i].health, 0)));
        append_u8(out, reference_percent(snapshot.items[i].accuracy));
    }
    return out;
}

// Returns the full coding when it fits. Otherwise it keeps the largest number of nearest entities
// that fits in room bytes. Only entities are dropped, so if header, player and items alone exceed
// room, the result is still too long.
inline std::vector<std::uint8_t> reference_fitted_snapshot_bytes(Snapshot& snapshot, const Snapshot* base,
                                                                 std::size_t room) {
    std::vector<std::uint8_t> bytes = reference_write_snapshot(snapshot, base);
    if (bytes.size() <= room || snapshot.entities.empty()) return bytes;
    // A copy is needed since the search below overwrites snapshot.entities on each try.
    std::vector<EntityState> nearest = snapshot.entities;
    const Vec3 eye = snapshot.player.origin;
    const auto distance_squared = [&](const EntityState& entity) {
        const float dx = entity.origin.x - eye.x;
        const float dy = entity.origin.y - eye.y;
        const float dz = entity.origin.z - eye.z;
        return dx * dx + dy * dy + dz * dz;
    };
    // Stable, so entities at equal distance keep their order in the snapshot and the choice
    // between them is repeatable.
    std::ranges::stable_sort(nearest, [&](const EntityState& a, const EntityState& b) {
        return distance_squared(a) < distance_squared(b);
    });
    const auto with_nearest = [&](std::size_t count) {
        std::vector<EntityState> kept(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(count));
        // Back to slot order, since the bytes depend on the order of entities and distance should
        // decide only which ones stay.
        std::ranges::sort(kept, {}, &EntityState::slot);
        return kept;
    };
    // Invariant: fits is the largest count known to fit, or 0, which is assumed and never tried;
    // too_many is known not to fit. With 10 entities of which 6 fit, the tries are 5 (fits), 7
    // (too many) and 6 (fits), and the loop stops at 6 and 7. This works because each added entity
    // only adds bytes.
    std::size_t fits = 0;
    std::size_t too_many = nearest.size();
    while (too_many - fits > 1) {
        const std::size_t middle = fits + (too_many - fits) / 2;
        snapshot.entities = with_nearest(middle);
        if (reference_write_snapshot(snapshot, base).size() <= room) {
            fits = middle;
        } else {
            too_many = middle;
        }
    }
    // The last try may have been a count that was too large, so the list is set again before the
    // final coding.
    snapshot.entities = with_nearest(fits);
    return reference_write_snapshot(snapshot, base);
}

// A run of one client's snapshots as play makes them: entities that move a
// little from pass to pass, now and then stop, turn, crouch, die, fire or
// swing, and come and go from view; header and item values that change now
// and then. Some runs hold every slot a snapshot can carry.
inline std::vector<Snapshot> random_snapshot_play(std::uint32_t seed, std::size_t passes) {
    // All randomness comes from this one generator, so a seed repeats its run with the same
    // standard library. Adding, removing or reordering draws changes every value after them.
    std::mt19937 random(seed);
    const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    const auto small = [&] { return std::uniform_real_distribution<float>(-8, 8)(random); };
    // Every fifth seed, 0 included, uses all 256 slot numbers a byte can hold, which can exceed
    // the limit of 255 coded entities.
    const std::size_t slots = seed % 5 == 0 ? 256 : 64;
    std::vector<EntityState> world(slots);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        world[slot].slot = static_cast<std::uint8_t>(slot);
        world[slot].origin = {small() * 100, small() * 100, small() * 10};
    }
    std::vector<Snapshot> play;
    Snapshot snapshot;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        // One pass in ten or so skips a sequence number, leaving gaps in the run.
        snapshot.seq += 1 + (chance(10) ? 1u : 0u);
        snapshot.time_us += 4000;
        snapshot.ack += chance(90) ? 1u : 0u;
        if (chance(5)) snapshot.health = static_cast<std::int16_t>(snapshot.health - 7);
        if (chance(5)) snapshot.opponent = chance(50) ? std::nullopt : std::optional<std::uint8_t>(3);
        // Goes up to 119 on purpose of range, so that the cap at 100 is exercised.
        if (chance(5)) snapshot.lg_accuracy = static_cast<std::uint8_t>(random() % 120);
        if (chance(50)) snapshot.player.origin.x += small();
        if (chance(20)) snapshot.player.velocity.z = small();
        snapshot.player.crouched = chance(10);
        // Entities out of view change as well, so one that returns can differ from its last
        // appearance by several passes of movement.
        for (EntityState& entity : world) {
            if (chance(70)) {
                entity.origin.x += small();
                entity.origin.y += small();
            }
            if (chance(30)) entity.yaw += small();
            if (chance(5)) entity.crouched = !entity.crouched;
            if (chance(3)) entity.dead = !entity.dead;
            if (chance(20)) entity.firing = !entity.firing;
            if (chance(5)) ++entity.knife_attacks;
            if (chance(10)) entity.lag_us = static_cast<std::uint32_t>(random() % 50000);
            // Negative zero equals 0 when compared as a float but has other bits, so coders that
            // compare values and coders that compare bits can disagree on it.
            if (chance(10)) entity.origin.z = -0.0f;
        }
        snapshot.entities.clear();
        // Drawn once per pass: at 100 every entity is in view, at 50 about half. Walking the world
        // in order keeps the entities sorted by slot.
        const int in_view = std::uniform_int_distribution<int>(50, 100)(random);
        for (const EntityState& entity : world) {
            if (chance(in_view)) snapshot.entities.push_back(entity);
        }
        snapshot.items.clear();
        // Every third entity gets an item. Health falls with the index and turns negative from 102
        // on (100 - 102 = -2), and accuracy passes 100 there too, so large views reach both clamps
        // in the writer.
        for (std::size_t i = 0; i < snapshot.entities.size() && i < 300; i += 3) {
            snapshot.items.push_back({snapshot.entities[i].slot, static_cast<std::int16_t>(100 - i),
                                      chance(50) ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(i))
                                                 : std::nullopt});
        }
        // Stores a copy; the same snapshot object carries its header and player values into the
        // next pass.
        play.push_back(snapshot);
    }
    return play;
}

}  // namespace varlo::testing
