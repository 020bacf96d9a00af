#pragma once

// The messages between the main loop and the ranked thread: fight reports
// and rating look-ups out, ratings back. Entry points: RankedRequest,
// RatingUpdate. Records only.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/tagged_variant.hpp"
#include "game/game_texts.hpp"
#include "game/ranked_fight.hpp"

namespace varlo {

// Messages from the main loop to the ranked thread. Each carries the base
// address (and key) current when it was sent, so a later change of sv_master
// does not redirect requests already queued.
struct RankedRequestKinds {
    // Report a finished fight; the key is the trimmed sv_rankedkey.
    struct Report {
        std::string base;
        RankedFight fight;
        std::string key;
        friend bool operator==(const Report&, const Report&) = default;
    };
    // Ask for a player's rating in a mode.
    struct Lookup {
        std::string base;
        std::string mode;
        std::uint64_t steam_id = 0;
        friend bool operator==(const Lookup&, const Lookup&) = default;
    };

    using Value = std::variant<Report, Lookup>;
};
using RankedRequest = TaggedVariant<RankedRequestKinds>;

// A player's rating as the backend gave it, from the ranked thread to the
// main loop; the change only after a reported fight.
struct RatingUpdate {
    std::optional<double> change;
    std::uint64_t steam_id = 0;
    Rating rating;
    friend bool operator==(const RatingUpdate&, const RatingUpdate&) = default;
};

}  // namespace varlo
