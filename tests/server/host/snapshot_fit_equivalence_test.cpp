// Fitting a crowded snapshot into a datagram against the plain way (halving
// the count of nearest entities, coding the whole snapshot each time), over
// runs of snapshots as play makes them, coded in full and against earlier
// ones, with rooms from none to more than any snapshot needs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "game/wire.hpp"
#include "server/host/snapshot_assembly.hpp"
#include "tests/support/reference_snapshot_coding.hpp"

namespace varlo {
namespace {

TEST(SnapshotFitEquivalence, KeepsTheSameNearestEntitiesAndBytesAsThePlainSearch) {
    const std::vector<std::size_t> rooms{0, 45, 120, 300, 700, 1100, 1400, 20000};
    std::size_t trimmed = 0;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        const std::vector<Snapshot> play = testing::random_snapshot_play(seed, 25);
        for (std::size_t at = 0; at < play.size(); ++at) {
            std::vector<const Snapshot*> bases{nullptr};
            if (at >= 1) bases.push_back(&play[at - 1]);
            if (at >= 4) bases.push_back(&play[at - 4]);
            for (const Snapshot* base : bases) {
                for (const std::size_t room : rooms) {
                    Snapshot fast = play[at];
                    Snapshot plain = play[at];
                    const std::vector<std::uint8_t> bytes = fitted_snapshot_bytes(fast, base, room);
                    ASSERT_EQ(bytes, testing::reference_fitted_snapshot_bytes(plain, base, room))
                        << "seed " << seed << ", pass " << at << ", room " << room;
                    ASSERT_EQ(fast.entities, plain.entities);
                    trimmed += fast.entities.size() < play[at].entities.size() ? 1u : 0u;
                }
            }
        }
    }
    // Most cases must have had to leave entities out.
    EXPECT_GT(trimmed, 1000u);
}

}  // namespace
}  // namespace varlo
