#pragma once

// A finished fight on its way from the host to the ranked service: the
// record both sides share, and the id that names it to the backend.

#include <cstdint>
#include <string>

namespace varlo {

// One finished fight waiting for the ranked service.
struct RankedFight {
    std::string id;  // fight_id_prefix as 16 hex digits, "-", the fight count
    std::string mode;
    std::uint64_t a = 0;  // steam id of the player whose fight ended
    std::uint64_t b = 0;  // the opponent's
    std::uint32_t damage_a = 0;
    std::uint32_t damage_b = 0;
    std::uint8_t result = 0;

    friend bool operator==(const RankedFight&, const RankedFight&) = default;
};

// "{:016x}-{}": the run's prefix, then the fight's number.
std::string ranked_fight_id(std::uint64_t fight_id_prefix, std::uint64_t fight_count);

}  // namespace varlo
