#include "game/ground_probe.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "game/move_records.hpp"

namespace varlo {
namespace {

struct Probe {
    std::uint64_t build_number = 0;  // 0: empty
    std::array<std::uint32_t, 3> origin{};  // the coordinates' bits: -0 is not 0
    bool crouched = false;
    TraceResult result;
};

// Room for a full server's players several times over between a player's
// steps; one slot per place, the newest probe there wins.
constexpr std::size_t slots = 1024;
using Probes = std::array<Probe, slots>;

std::size_t slot_of(std::uint64_t build_number, const std::array<std::uint32_t, 3>& origin, bool crouched) {
    std::uint64_t hash = build_number * 0x9e3779b97f4a7c15ull;
    for (const std::uint32_t bits : origin) hash = (hash ^ bits) * 0xff51afd7ed558ccdull;
    hash ^= crouched ? 1u : 0u;
    return static_cast<std::size_t>((hash ^ (hash >> 29)) % slots);
}

}  // namespace

TraceResult ground_probe(const World& world, const Vec3& origin, bool crouched) {
    const auto trace = [&] { return world.trace(origin, origin - Vec3{0, 0, 0.25f}, player_mins, player_maxs(crouched)); };
    // A World not made by World::build has no number to be told apart by.
    if (world.build_number == 0) return trace();
    thread_local std::unique_ptr<Probes> probes;
    if (!probes) probes = std::make_unique<Probes>();
    const std::array<std::uint32_t, 3> bits{std::bit_cast<std::uint32_t>(origin.x), std::bit_cast<std::uint32_t>(origin.y),
                                            std::bit_cast<std::uint32_t>(origin.z)};
    Probe& probe = (*probes)[slot_of(world.build_number, bits, crouched)];
    if (probe.build_number == world.build_number && probe.origin == bits && probe.crouched == crouched) {
        return probe.result;
    }
    probe = {world.build_number, bits, crouched, trace()};
    return probe.result;
}

}  // namespace varlo
