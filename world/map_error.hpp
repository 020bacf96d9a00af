#pragma once

// Why a map could not be made into a world, and the text the console shows
// for it.

#include <cstdint>
#include <string>
#include <variant>

namespace varlo {

// Why a map could not be made into a world.
struct MapError {
    // Shorter than the file header, or not starting with "IBSP".
    struct NoHeader {
        friend bool operator==(const NoHeader&, const NoHeader&) = default;
    };
    // A header version other than 46 and 47.
    struct UnsupportedVersion {
        std::int32_t version = 0;
        friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
    };
    // A lump whose byte range does not lie inside the file, named as the
    // message names it.
    struct PastEnd {
        std::string lump;
        friend bool operator==(const PastEnd&, const PastEnd&) = default;
    };
    // More collision grid entries or curve vertices than a map file of its
    // size can honestly need.
    struct TooLarge {
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };

    std::variant<NoHeader, UnsupportedVersion, PastEnd, TooLarge> reason;

    friend bool operator==(const MapError&, const MapError&) = default;
};

std::string map_error_text(const MapError& error);

}  // namespace varlo
