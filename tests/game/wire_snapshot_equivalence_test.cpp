// The snapshot coder against the coding written out plainly, over runs of
// snapshots as play makes them, each coded in full and against several of
// the earlier ones, and against bases no server would make (entities out of
// slot order, a slot twice).
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "game/wire.hpp"
#include "tests/support/reference_snapshot_coding.hpp"

namespace varlo {
namespace {

// The base reversed, with its first entity's slot given once more to
// another entity placed before it.
Snapshot scrambled(Snapshot base) {
    std::ranges::reverse(base.entities);
    if (base.entities.size() > 1) {
        EntityState twin = base.entities.back();
        twin.origin.x += 100;
        twin.lag_us ^= 1;
        base.entities.insert(base.entities.begin(), twin);
    }
    return base;
}

TEST(SnapshotCodingEquivalence, PlayCodesAsThePlainCodingAgainstEveryKindOfBase) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        const std::vector<Snapshot> play = testing::random_snapshot_play(seed, 60);
        for (std::size_t at = 0; at < play.size(); ++at) {
            const Snapshot& snapshot = play[at];
            std::vector<const Snapshot*> bases{nullptr, &snapshot};
            if (at >= 1) bases.push_back(&play[at - 1]);
            if (at >= 7) bases.push_back(&play[at - 7]);
            const Snapshot odd = scrambled(at >= 1 ? play[at - 1] : snapshot);
            bases.push_back(&odd);
            for (const Snapshot* base : bases) {
                ASSERT_EQ(write_snapshot(snapshot, base), testing::reference_write_snapshot(snapshot, base))
                    << "seed " << seed << ", pass " << at;
            }
        }
    }
}

TEST(SnapshotCodingEquivalence, TheCodedSizesAddUpToTheBytesWithinTheirBound) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        const std::vector<Snapshot> play = testing::random_snapshot_play(seed, 30);
        for (std::size_t at = 1; at < play.size(); ++at) {
            const Snapshot& snapshot = play[at];
            const Snapshot odd = scrambled(play[at - 1]);
            for (const Snapshot* base : {static_cast<const Snapshot*>(nullptr), &play[at - 1], &odd}) {
                const SnapshotSizes sizes = snapshot_coded_sizes(snapshot, base);
                ASSERT_EQ(sizes.entities.size(), snapshot.entities.size());
                const std::size_t coded = std::min<std::size_t>(sizes.entities.size(), 255);
                const std::size_t sum = std::accumulate(
                    sizes.entities.begin(), sizes.entities.begin() + static_cast<std::ptrdiff_t>(coded), sizes.bare);
                const std::size_t written = write_snapshot(snapshot, base).size();
                ASSERT_EQ(written, sum) << "seed " << seed << ", pass " << at;
                ASSERT_LE(written, snapshot_size_bound(snapshot));
            }
            ASSERT_EQ(write_snapshot(snapshot, nullptr).size(), snapshot_size_bound(snapshot));
        }
    }
}

}  // namespace
}  // namespace varlo
