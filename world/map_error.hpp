#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace varlo {

// Why a map could not be made into a world.
struct MapError {
    struct NoHeader {};
    struct UnsupportedVersion {
        std::int32_t version = 0;
    };
    struct PastEnd {
        std::string lump;
    };
    // Brushes so far out that the collision grid would be absurdly large.
    struct TooLarge {};

    std::variant<NoHeader, UnsupportedVersion, PastEnd, TooLarge> reason;
};

std::string map_error_text(const MapError& error);

}  // namespace varlo
