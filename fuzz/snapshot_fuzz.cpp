// Snapshots as a client decodes them: a run of messages (each a two-byte
// length and its bytes) read one after another into one history, so later
// ones can name earlier ones as their base. Every decoded snapshot must code
// back, in full and against a base, to a message that decodes to the same.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "game/wire.hpp"

using namespace varlo;

namespace {

// Decodes a full coding of the snapshot alone, and a delta against `base`
// in a history that holds only the base.
void check_codes_back(const Snapshot& snapshot, const Snapshot* base) {
    const std::vector<uint8_t> full = write_snapshot(snapshot, nullptr);
    SnapshotHistory alone;
    std::optional<Snapshot> decoded = read_snapshot(alone, full);
    fuzz::check(decoded.has_value(), "a full snapshot that does not read back");
    fuzz::check(write_snapshot(*decoded, nullptr) == full, "a full snapshot that does not code back to its bytes");
    if (base == nullptr || base->seq == snapshot.seq) return;
    SnapshotHistory with_base{*base};
    std::optional<Snapshot> delta = read_snapshot(with_base, write_snapshot(snapshot, base));
    fuzz::check(delta.has_value(), "a delta snapshot that does not read back");
    fuzz::check(write_snapshot(*delta, nullptr) == full, "a delta snapshot that decodes to something else");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    SnapshotHistory history;
    while (!input.empty()) {
        const std::vector<uint8_t> message = input.sized_vector(true);
        std::optional<Snapshot> snapshot = read_snapshot(history, message);
        fuzz::check(history.size() <= snapshot_history_size, "the history outgrew its size");
        if (!snapshot) continue;
        check_codes_back(*snapshot, history.empty() ? nullptr : &history.front());
    }
    return 0;
}
